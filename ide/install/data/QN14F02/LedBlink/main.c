/* QN14F02 LED 闪烁例程 */
#include "QN14F02.h"

/* Without the chip header the registers are declared here. */
#ifndef QN14F02_H
volatile unsigned char TRISB, PORTB;
#endif

unsigned char blink_interval = #INTERVAL;
unsigned int blink_count;

void led_on(void)
{
    PORTB = #LEDPIN;
}

void led_off(void)
{
    PORTB = 0x00;
}

int main(void)
{
    TRISB = 0x00;
    for (;;) {
        led_on();
        led_off();
        blink_count++;
    }
}
