/* QN14F02: special function registers at their data addresses. */
#ifndef QN14F02_H
#define QN14F02_H

/* Casts the address to a pointer to volatile unsigned char and dereferences it. Each register name
   therefore reads and writes the byte at that data address, and no access is dropped or merged.
   The LedBlink example declares its own TRISB and PORTB only when this header's guard is
   undefined. */
#define QN14F02_SFR(address) (*(volatile unsigned char *)(address))

#define INDF       QN14F02_SFR(0x000)
#define TMR0       QN14F02_SFR(0x001)
#define PCL        QN14F02_SFR(0x002)
#define STATUS     QN14F02_SFR(0x003)
#define FSR        QN14F02_SFR(0x004)
#define PORTA      QN14F02_SFR(0x005)
#define PORTB      QN14F02_SFR(0x006)
#define PCLATH     QN14F02_SFR(0x00A)
#define INTCON     QN14F02_SFR(0x00B)
#define PIR1       QN14F02_SFR(0x00C)
#define TMR1L      QN14F02_SFR(0x00E)
#define TMR1H      QN14F02_SFR(0x00F)
#define T1CON      QN14F02_SFR(0x010)
#define ADRESH     QN14F02_SFR(0x01E)
#define ADCON0     QN14F02_SFR(0x01F)
#define OPTION_REG QN14F02_SFR(0x081)
#define TRISA      QN14F02_SFR(0x085)
#define TRISB      QN14F02_SFR(0x086)
#define PIE1       QN14F02_SFR(0x08C)
#define PCON       QN14F02_SFR(0x08E)
#define OSCCON     QN14F02_SFR(0x08F)
#define EEDAT      QN14F02_SFR(0x09A)
#define EEADR      QN14F02_SFR(0x09B)
#define EECON1     QN14F02_SFR(0x09C)
#define ADCON1     QN14F02_SFR(0x09F)

#endif
