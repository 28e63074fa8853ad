-- Code generator database of the QN16M08: its function module, the item
-- options and the values the options put in place of the template's
-- placeholders. Made from the chip's device file (Device/QN16M08.dev): the
-- port registers, their 8 bits and their reset values; nothing of the chip
-- that the device file does not describe. Built into data/QN16M08/QN16M08.db
-- by make_chip_db over the tables of data/chip_database.sql.
BEGIN;
INSERT INTO ChipModules VALUES (1, '端口');

-- A function module's first example string is its code template.
INSERT INTO ChipExamples VALUES (1, 1, '/* QN16M08 端口示例代码 */
#include "QN16M08.h"

/* Without the chip header the registers are declared here. */
#ifndef QN16M08_H
volatile unsigned char TRISA, TRISB, PORTA, PORTB;
#endif

void port_init(void)
{
    TRISA = #PADIR;
    TRISB = #PBDIR;
    PORTA = #PA;
    PORTB = #PB;
}

int main(void)
{
    port_init();
    for (;;) {
    }
}
');

-- TRISA and TRISB come out of reset as 0xFF, every pin an input: the default.
INSERT INTO ConfigItems VALUES (101, 1, 'PORTA 方向', '1', 1, '', '方向');
INSERT INTO TextDetail VALUES (1, 101, 1, 0, '全部输出');
INSERT INTO ParamDetail VALUES (1, 101, 1, 1, '全部输出', 'PADIR', '0x00');
INSERT INTO TextDetail VALUES (2, 101, 1, 1, '全部输入');
INSERT INTO ParamDetail VALUES (2, 101, 2, 1, '全部输入', 'PADIR', '0xff');

INSERT INTO ConfigItems VALUES (102, 1, 'PORTB 方向', '1', 1, '', '方向');
INSERT INTO TextDetail VALUES (3, 102, 1, 0, '全部输出');
INSERT INTO ParamDetail VALUES (3, 102, 3, 1, '全部输出', 'PBDIR', '0x00');
INSERT INTO TextDetail VALUES (4, 102, 1, 1, '全部输入');
INSERT INTO ParamDetail VALUES (4, 102, 4, 1, '全部输入', 'PBDIR', '0xff');

INSERT INTO ConfigItems VALUES (103, 1, 'PORTA 置高', '', 2, '', '');
INSERT INTO TextDetail VALUES (5, 103, 1, 0, '无');
INSERT INTO ParamDetail VALUES (5, 103, 5, 1, '无', 'PA', '0x00');
INSERT INTO TextDetail VALUES (6, 103, 1, 1, 'RA0');
INSERT INTO ParamDetail VALUES (6, 103, 6, 1, 'RA0', 'PA', '0x01');
INSERT INTO TextDetail VALUES (7, 103, 1, 2, 'RA1');
INSERT INTO ParamDetail VALUES (7, 103, 7, 1, 'RA1', 'PA', '0x02');
INSERT INTO TextDetail VALUES (8, 103, 1, 3, 'RA2');
INSERT INTO ParamDetail VALUES (8, 103, 8, 1, 'RA2', 'PA', '0x04');
INSERT INTO TextDetail VALUES (9, 103, 1, 4, 'RA3');
INSERT INTO ParamDetail VALUES (9, 103, 9, 1, 'RA3', 'PA', '0x08');
INSERT INTO TextDetail VALUES (10, 103, 1, 5, 'RA4');
INSERT INTO ParamDetail VALUES (10, 103, 10, 1, 'RA4', 'PA', '0x10');
INSERT INTO TextDetail VALUES (11, 103, 1, 6, 'RA5');
INSERT INTO ParamDetail VALUES (11, 103, 11, 1, 'RA5', 'PA', '0x20');
INSERT INTO TextDetail VALUES (12, 103, 1, 7, 'RA6');
INSERT INTO ParamDetail VALUES (12, 103, 12, 1, 'RA6', 'PA', '0x40');
INSERT INTO TextDetail VALUES (13, 103, 1, 8, 'RA7');
INSERT INTO ParamDetail VALUES (13, 103, 13, 1, 'RA7', 'PA', '0x80');

INSERT INTO ConfigItems VALUES (104, 1, 'PORTB 置高', '', 2, '', '');
INSERT INTO TextDetail VALUES (14, 104, 1, 0, '无');
INSERT INTO ParamDetail VALUES (14, 104, 14, 1, '无', 'PB', '0x00');
INSERT INTO TextDetail VALUES (15, 104, 1, 1, 'RB0');
INSERT INTO ParamDetail VALUES (15, 104, 15, 1, 'RB0', 'PB', '0x01');
INSERT INTO TextDetail VALUES (16, 104, 1, 2, 'RB1');
INSERT INTO ParamDetail VALUES (16, 104, 16, 1, 'RB1', 'PB', '0x02');
INSERT INTO TextDetail VALUES (17, 104, 1, 3, 'RB2');
INSERT INTO ParamDetail VALUES (17, 104, 17, 1, 'RB2', 'PB', '0x04');
INSERT INTO TextDetail VALUES (18, 104, 1, 4, 'RB3');
INSERT INTO ParamDetail VALUES (18, 104, 18, 1, 'RB3', 'PB', '0x08');
INSERT INTO TextDetail VALUES (19, 104, 1, 5, 'RB4');
INSERT INTO ParamDetail VALUES (19, 104, 19, 1, 'RB4', 'PB', '0x10');
INSERT INTO TextDetail VALUES (20, 104, 1, 6, 'RB5');
INSERT INTO ParamDetail VALUES (20, 104, 20, 1, 'RB5', 'PB', '0x20');
INSERT INTO TextDetail VALUES (21, 104, 1, 7, 'RB6');
INSERT INTO ParamDetail VALUES (21, 104, 21, 1, 'RB6', 'PB', '0x40');
INSERT INTO TextDetail VALUES (22, 104, 1, 8, 'RB7');
INSERT INTO ParamDetail VALUES (22, 104, 22, 1, 'RB7', 'PB', '0x80');

COMMIT;
