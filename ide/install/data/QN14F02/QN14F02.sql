-- Code generator database of the QN14F02: its function modules and example
-- projects, their configuration items, the items' options and the values the
-- options put in place of the templates' placeholders. Built into
-- data/QN14F02/QN14F02.db by make_chip_db over the tables of
-- data/chip_database.sql.
BEGIN;
INSERT INTO ChipModules VALUES (1, '定时器0');
INSERT INTO ChipModules VALUES (2, '端口');
INSERT INTO ChipModules VALUES (3, '模数转换');
INSERT INTO ChipModules VALUES (4, 'LED 闪烁');

-- A function module's first example string is its code template; an example
-- project's are its folder, its project file and the files filled in.
INSERT INTO ChipExamples VALUES (1, 1, '/* QN14F02 定时器0 示例代码 */
#include "QN14F02.h"

/* Without the chip header the registers are declared here. */
#ifndef QN14F02_H
volatile unsigned char OPTION_REG, TMR0, INTCON;
#endif

unsigned int timer0_ticks;

void timer0_init(void)
{
    OPTION_REG = #T0PS;
    TMR0 = #T0INIT;
    INTCON = #T0INTCON;
}

int main(void)
{
    timer0_init();
    for (;;) {
        timer0_ticks++;
    }
}
');
INSERT INTO ChipExamples VALUES (2, 2, '/* QN14F02 端口示例代码 */
#include "QN14F02.h"

/* Without the chip header the registers are declared here. */
#ifndef QN14F02_H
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
INSERT INTO ChipExamples VALUES (3, 3, '/* QN14F02 模数转换示例代码 */
#include "QN14F02.h"

/* Without the chip header the registers are declared here. */
#ifndef QN14F02_H
volatile unsigned char ADCON0, ADCON1, PIE1;
#endif

unsigned char adc_samples;
unsigned int adc_rounds;

void adc_init(void)
{
    ADCON1 = #ADCLK;
    ADCON0 = #ADCH;
    PIE1 = #ADIE;
    adc_samples = #ADCOUNT;
}

int main(void)
{
    adc_init();
    for (;;) {
        adc_rounds++;
    }
}
');
INSERT INTO ChipExamples VALUES (4, 4, '\LedBlink');
INSERT INTO ChipExamples VALUES (5, 4, '\LedBlink\LedBlink.vxp');
INSERT INTO ChipExamples VALUES (6, 4, '\LedBlink\main.c');

INSERT INTO ConfigItems VALUES (101, 1, '预分频', '3', 1, '', '定时器0');
INSERT INTO TextDetail VALUES (1, 101, 1, 0, '1:2');
INSERT INTO ParamDetail VALUES (1, 101, 1, 1, '1:2', 'T0PS', '0x80');
INSERT INTO TextDetail VALUES (2, 101, 1, 1, '1:4');
INSERT INTO ParamDetail VALUES (2, 101, 2, 1, '1:4', 'T0PS', '0x81');
INSERT INTO TextDetail VALUES (3, 101, 1, 2, '1:8');
INSERT INTO ParamDetail VALUES (3, 101, 3, 1, '1:8', 'T0PS', '0x82');
INSERT INTO TextDetail VALUES (4, 101, 1, 3, '1:16');
INSERT INTO ParamDetail VALUES (4, 101, 4, 1, '1:16', 'T0PS', '0x83');
INSERT INTO TextDetail VALUES (5, 101, 1, 4, '1:32');
INSERT INTO ParamDetail VALUES (5, 101, 5, 1, '1:32', 'T0PS', '0x84');
INSERT INTO TextDetail VALUES (6, 101, 1, 5, '1:64');
INSERT INTO ParamDetail VALUES (6, 101, 6, 1, '1:64', 'T0PS', '0x85');
INSERT INTO TextDetail VALUES (7, 101, 1, 6, '1:128');
INSERT INTO ParamDetail VALUES (7, 101, 7, 1, '1:128', 'T0PS', '0x86');
INSERT INTO TextDetail VALUES (8, 101, 1, 7, '1:256');
INSERT INTO ParamDetail VALUES (8, 101, 8, 1, '1:256', 'T0PS', '0x87');

INSERT INTO ConfigItems VALUES (102, 1, '初值', '6', 0, '255', '定时器0');
INSERT INTO ParamDetail VALUES (9, 102, NULL, 1, '初值', 'T0INIT', '');
INSERT INTO ConfigItems VALUES (103, 1, '定时器中断', '1', 1, '', '中断');
INSERT INTO TextDetail VALUES (9, 103, 1, 0, '关闭');
INSERT INTO ParamDetail VALUES (10, 103, 9, 1, '关闭', 'T0INTCON', '0x00');
INSERT INTO TextDetail VALUES (10, 103, 1, 1, '开启');
INSERT INTO ParamDetail VALUES (11, 103, 10, 1, '开启', 'T0INTCON', '0xa0');

INSERT INTO ConfigItems VALUES (201, 2, 'PORTA 方向', '0', 1, '', '方向');
INSERT INTO TextDetail VALUES (11, 201, 2, 0, '全部输出');
INSERT INTO ParamDetail VALUES (12, 201, 11, 2, '全部输出', 'PADIR', '0x00');
INSERT INTO TextDetail VALUES (12, 201, 2, 1, '全部输入');
INSERT INTO ParamDetail VALUES (13, 201, 12, 2, '全部输入', 'PADIR', '0x3f');

INSERT INTO ConfigItems VALUES (202, 2, 'PORTB 方向', '0', 1, '', '方向');
INSERT INTO TextDetail VALUES (13, 202, 2, 0, '全部输出');
INSERT INTO ParamDetail VALUES (14, 202, 13, 2, '全部输出', 'PBDIR', '0x00');
INSERT INTO TextDetail VALUES (14, 202, 2, 1, '低四位输入');
INSERT INTO ParamDetail VALUES (15, 202, 14, 2, '低四位输入', 'PBDIR', '0x0f');
INSERT INTO TextDetail VALUES (15, 202, 2, 2, '全部输入');
INSERT INTO ParamDetail VALUES (16, 202, 15, 2, '全部输入', 'PBDIR', '0xff');

INSERT INTO ConfigItems VALUES (203, 2, 'PORTA 置高', '', 2, '', '');
INSERT INTO TextDetail VALUES (16, 203, 2, 0, '无');
INSERT INTO ParamDetail VALUES (17, 203, 16, 2, '无', 'PA', '0x00');
INSERT INTO TextDetail VALUES (17, 203, 2, 1, 'RA0');
INSERT INTO ParamDetail VALUES (18, 203, 17, 2, 'RA0', 'PA', '0x01');
INSERT INTO TextDetail VALUES (18, 203, 2, 2, 'RA1');
INSERT INTO ParamDetail VALUES (19, 203, 18, 2, 'RA1', 'PA', '0x02');
INSERT INTO TextDetail VALUES (19, 203, 2, 3, 'RA2');
INSERT INTO ParamDetail VALUES (20, 203, 19, 2, 'RA2', 'PA', '0x04');
INSERT INTO TextDetail VALUES (20, 203, 2, 4, 'RA3');
INSERT INTO ParamDetail VALUES (21, 203, 20, 2, 'RA3', 'PA', '0x08');
INSERT INTO TextDetail VALUES (21, 203, 2, 5, 'RA4');
INSERT INTO ParamDetail VALUES (22, 203, 21, 2, 'RA4', 'PA', '0x10');
INSERT INTO TextDetail VALUES (22, 203, 2, 6, 'RA5');
INSERT INTO ParamDetail VALUES (23, 203, 22, 2, 'RA5', 'PA', '0x20');

INSERT INTO ConfigItems VALUES (204, 2, 'PORTB 置高', '', 2, '', '');
INSERT INTO TextDetail VALUES (23, 204, 2, 0, '无');
INSERT INTO ParamDetail VALUES (24, 204, 23, 2, '无', 'PB', '0x00');
INSERT INTO TextDetail VALUES (24, 204, 2, 1, 'RB0');
INSERT INTO ParamDetail VALUES (25, 204, 24, 2, 'RB0', 'PB', '0x01');
INSERT INTO TextDetail VALUES (25, 204, 2, 2, 'RB1');
INSERT INTO ParamDetail VALUES (26, 204, 25, 2, 'RB1', 'PB', '0x02');
INSERT INTO TextDetail VALUES (26, 204, 2, 3, 'RB2');
INSERT INTO ParamDetail VALUES (27, 204, 26, 2, 'RB2', 'PB', '0x04');
INSERT INTO TextDetail VALUES (27, 204, 2, 4, 'RB3');
INSERT INTO ParamDetail VALUES (28, 204, 27, 2, 'RB3', 'PB', '0x08');
INSERT INTO TextDetail VALUES (28, 204, 2, 5, 'RB4');
INSERT INTO ParamDetail VALUES (29, 204, 28, 2, 'RB4', 'PB', '0x10');
INSERT INTO TextDetail VALUES (29, 204, 2, 6, 'RB5');
INSERT INTO ParamDetail VALUES (30, 204, 29, 2, 'RB5', 'PB', '0x20');
INSERT INTO TextDetail VALUES (30, 204, 2, 7, 'RB6');
INSERT INTO ParamDetail VALUES (31, 204, 30, 2, 'RB6', 'PB', '0x40');
INSERT INTO TextDetail VALUES (31, 204, 2, 8, 'RB7');
INSERT INTO ParamDetail VALUES (32, 204, 31, 2, 'RB7', 'PB', '0x80');

INSERT INTO ConfigItems VALUES (301, 3, '通道', '0', 1, '', 'ADC');
INSERT INTO TextDetail VALUES (32, 301, 3, 0, 'AN0');
INSERT INTO ParamDetail VALUES (33, 301, 32, 3, 'AN0', 'ADCH', '0x01');
INSERT INTO TextDetail VALUES (33, 301, 3, 1, 'AN1');
INSERT INTO ParamDetail VALUES (34, 301, 33, 3, 'AN1', 'ADCH', '0x05');
INSERT INTO TextDetail VALUES (34, 301, 3, 2, 'AN2');
INSERT INTO ParamDetail VALUES (35, 301, 34, 3, 'AN2', 'ADCH', '0x09');
INSERT INTO TextDetail VALUES (35, 301, 3, 3, 'AN3');
INSERT INTO ParamDetail VALUES (36, 301, 35, 3, 'AN3', 'ADCH', '0x0d');

INSERT INTO ConfigItems VALUES (302, 3, '转换时钟', '1', 1, '', 'ADC');
INSERT INTO TextDetail VALUES (36, 302, 3, 0, 'Fosc/2');
INSERT INTO ParamDetail VALUES (37, 302, 36, 3, 'Fosc/2', 'ADCLK', '0x00');
INSERT INTO TextDetail VALUES (37, 302, 3, 1, 'Fosc/8');
INSERT INTO ParamDetail VALUES (38, 302, 37, 3, 'Fosc/8', 'ADCLK', '0x10');
INSERT INTO TextDetail VALUES (38, 302, 3, 2, 'Fosc/32');
INSERT INTO ParamDetail VALUES (39, 302, 38, 3, 'Fosc/32', 'ADCLK', '0x20');

INSERT INTO ConfigItems VALUES (303, 3, '采样次数', '8', 0, '255', '采样');
INSERT INTO ParamDetail VALUES (40, 303, NULL, 3, '采样次数', 'ADCOUNT', '');
INSERT INTO ConfigItems VALUES (304, 3, '转换中断', '0', 1, '', '采样');
INSERT INTO TextDetail VALUES (39, 304, 3, 0, '关闭');
INSERT INTO ParamDetail VALUES (41, 304, 39, 3, '关闭', 'ADIE', '0x00');
INSERT INTO TextDetail VALUES (40, 304, 3, 1, '开启');
INSERT INTO ParamDetail VALUES (42, 304, 40, 3, '开启', 'ADIE', '0x40');

INSERT INTO ConfigItems VALUES (401, 4, 'LED 引脚', '0', 1, '', 'LED');
INSERT INTO TextDetail VALUES (41, 401, 4, 0, 'RB0');
INSERT INTO ParamDetail VALUES (43, 401, 41, 4, 'RB0', 'LEDPIN', '0x01');
INSERT INTO TextDetail VALUES (42, 401, 4, 1, 'RB1');
INSERT INTO ParamDetail VALUES (44, 401, 42, 4, 'RB1', 'LEDPIN', '0x02');
INSERT INTO TextDetail VALUES (43, 401, 4, 2, 'RB2');
INSERT INTO ParamDetail VALUES (45, 401, 43, 4, 'RB2', 'LEDPIN', '0x04');
INSERT INTO TextDetail VALUES (44, 401, 4, 3, 'RB3');
INSERT INTO ParamDetail VALUES (46, 401, 44, 4, 'RB3', 'LEDPIN', '0x08');

INSERT INTO ConfigItems VALUES (402, 4, '闪烁间隔', '100', 0, '255', 'LED');
INSERT INTO ParamDetail VALUES (47, 402, NULL, 4, '闪烁间隔', 'INTERVAL', '');
COMMIT;
