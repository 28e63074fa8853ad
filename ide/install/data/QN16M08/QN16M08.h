/* QN16M08: special function registers at their data addresses. */
#ifndef QN16M08_H
#define QN16M08_H

#define QN16M08_SFR(address) (*(volatile unsigned char *)(address))

#define PORTA  QN16M08_SFR(0xF80)
#define PORTB  QN16M08_SFR(0xF81)
#define TRISA  QN16M08_SFR(0xF92)
#define TRISB  QN16M08_SFR(0xF93)
#define T1CON  QN16M08_SFR(0xFCD)
#define PCON   QN16M08_SFR(0xFD0)
#define OSCCON QN16M08_SFR(0xFD3)
#define T0CON  QN16M08_SFR(0xFD5)
#define TMR0L  QN16M08_SFR(0xFD6)
#define TMR0H  QN16M08_SFR(0xFD7)
#define STATUS QN16M08_SFR(0xFD8)
#define BSR    QN16M08_SFR(0xFE0)
#define WREG   QN16M08_SFR(0xFE8)
#define FSR0L  QN16M08_SFR(0xFE9)
#define FSR0H  QN16M08_SFR(0xFEA)
#define INDF0  QN16M08_SFR(0xFEF)
#define INTCON QN16M08_SFR(0xFF2)
#define PCL    QN16M08_SFR(0xFF9)
#define PCLATH QN16M08_SFR(0xFFA)

#endif
