/* QN16M08: special function registers at their data addresses. */
#ifndef QN16M08_H
#define QN16M08_H

/* Same pattern as the QN14F02 header: each name is a volatile byte at a fixed data address. Here
   TRISA and TRISB sit right after the ports, at 0x007 and 0x008. */
#define QN16M08_SFR(address) (*(volatile unsigned char *)(address))

#define INDF   QN16M08_SFR(0x000)
#define TMR0L  QN16M08_SFR(0x001)
#define PCL    QN16M08_SFR(0x002)
#define STATUS QN16M08_SFR(0x003)
#define FSR    QN16M08_SFR(0x004)
#define PORTA  QN16M08_SFR(0x005)
#define PORTB  QN16M08_SFR(0x006)
#define TRISA  QN16M08_SFR(0x007)
#define TRISB  QN16M08_SFR(0x008)
#define BSR    QN16M08_SFR(0x009)
#define PCLATH QN16M08_SFR(0x00A)
#define INTCON QN16M08_SFR(0x00B)
#define OSCCON QN16M08_SFR(0x00C)
#define PCON   QN16M08_SFR(0x00D)
#define T0CON  QN16M08_SFR(0x010)
#define TMR0H  QN16M08_SFR(0x011)
#define T1CON  QN16M08_SFR(0x012)

#endif
