#ifndef QUENLOR_EMULINK_TAMSEL_H
#define QUENLOR_EMULINK_TAMSEL_H
/* The emulator link library's flat interface. Every call is a synchronous
 * request and reply on the caller's thread; calls must not overlap. */
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TAMSEL_API __attribute__((visibility("default")))

/* Results of the emulator commands. */
enum {
    ICE_OK = 0,
    ICE_NOT_SENT = -1,          /* the request was not written */
    ICE_NO_REPLY = -2,          /* no reply in time, a short reply or an unexpected status */
    ICE_WRITE_REFUSED = -4,     /* MTP mode: the emulator did not accept a memory write */
    ICE_PORT_NOT_OPENED = 1,    /* the port did not open (or no link was chosen) */
    ICE_BREAKPOINT_REFUSED = 3, /* MTP mode: the emulator cannot take the breakpoint */
    ICE_STATUS_NOT_SENT = 0xFF,
    ICE_STATUS_NO_REPLY = 0xFE
};

/* Port numbers: 9999 the USB emulator, 0 the vendor driver device, n COM n. */
#define ICE_PORT_USB 9999

/* Handles of the port link (_ICE_Open, _bOpenDriver); -1 is no handle. */
typedef intptr_t IceHandle;
#define ICE_INVALID_HANDLE ((IceHandle)-1)

/* Segment table filled by _intel_in. */
typedef struct IceSegment {
    uint32_t start;     /* first address */
    uint32_t reserved1; /* left unchanged */
    uint32_t length;    /* bytes */
    uint32_t reserved2; /* left unchanged */
    unsigned char* data; /* into the image */
} IceSegment;

#define ICE_MAX_SEGMENTS 1024
#define ICE_IMAGE_SIZE 0x10000

typedef struct IceSegmentTable {
    unsigned char* image; /* the caller's image of ICE_IMAGE_SIZE bytes */
    uint32_t count;
    IceSegment segments[ICE_MAX_SEGMENTS];
} IceSegmentTable;

/* Set-up and handshake */
TAMSEL_API void* _SetUsb(int port);
TAMSEL_API int _Open(int ignored);
TAMSEL_API int _Close(void);
TAMSEL_API void _SetIcePort(int port);
TAMSEL_API void _SetPassword(const char* text);
TAMSEL_API void _setMTPFlag(int flag);
TAMSEL_API void _setSETICEVERFlag(int flag);
TAMSEL_API int _IceMessageBox(const char* text, unsigned type);
TAMSEL_API int _Hand(int mode);
TAMSEL_API int _WriteWaitAck(unsigned char* buffer, int length, int timeoutMs);
TAMSEL_API int _Read(void* a, int b, int c);
TAMSEL_API int _Write(void* a, int b, int c);
TAMSEL_API IceHandle _ICE_Open(void);
TAMSEL_API int _ICE_Close(IceHandle handle);

/* The host's side. The link's message boxes go to the hook, which the IDE
 * points at its own message box (on Windows the library showed them itself);
 * without a hook they go to standard error. The count is of the attached USB
 * emulators, the simulated one included when simulation is chosen. */
typedef int (*IceMessageBoxHook)(const char* text, unsigned type, void* context);
TAMSEL_API void _SetIceMessageBoxHook(IceMessageBoxHook hook, void* context);
TAMSEL_API int _ICE_CountUsbEmulators(void);

/* Status and identity */
TAMSEL_API int _GetICEStatus(unsigned char* status);
TAMSEL_API int _ICE_GetStatus(IceHandle handle);
TAMSEL_API int _ICE_GetVersion(uint32_t version[4]);

/* Memory */
TAMSEL_API int _ICE_MemoryWrite(const unsigned char* source, int address, int count, IceHandle handle);
TAMSEL_API int _ICE_WriteRam(const unsigned char* source, int address, int count, IceHandle handle);
TAMSEL_API int _ICE_MemoryRead(unsigned char* destination, int address, int count, IceHandle handle);
TAMSEL_API int _ICE_EEPROMWrite(const unsigned char* source, int address, int count, IceHandle handle);
TAMSEL_API int _ICE_EEPROMRead(unsigned char* destination, int address, int count, IceHandle handle);
TAMSEL_API int _ICE_OTPWrite(const unsigned char* source, int address, int count);
TAMSEL_API int _ICE_OTPRead(unsigned char* destination, int address, int count);

/* Target control, chip set-up and power */
TAMSEL_API int _ICE_Run(void);
TAMSEL_API int _ICE_Halt(void);
TAMSEL_API int _ICE_StepInto(void);
TAMSEL_API int _ICE_Reset(void);
TAMSEL_API int _ICE_SetBreakpoint(int address, int kind);
TAMSEL_API int _ICE_ClearBreakpoint(int address, int kind);
TAMSEL_API int _ICE_SetVer(int wordWidth);
TAMSEL_API int _ICE_SetVer_MTP(int a, int b, int c, int d);
TAMSEL_API int _ICE_VppOff(int value);
TAMSEL_API int _ICE_SetMcuPower(int power);
TAMSEL_API int _ICE_PowerDown(void);
TAMSEL_API int _ICE_SendCif(const unsigned char* source, int ignored1, int count, int ignored2);
TAMSEL_API int _ICE_OTPPowerOn(void);
TAMSEL_API int _ICE_OTPPowerOff(void);
TAMSEL_API int _ICE_OTPPowerOnC65V(void);
TAMSEL_API int _ICE_OTPPowerOnC125V(void);
TAMSEL_API int _ICE_OTPPowerOffC65V(void);
TAMSEL_API int _ICE_OTPPowerOffC125V(void);

/* Driver and firmware functions (port link) */
TAMSEL_API int _SendOp(int operation, unsigned char* buffer, int offset, int length);
TAMSEL_API int _bOpenDriver(IceHandle* handle, const char* name);
TAMSEL_API int _intel_in(FILE* file, IceSegmentTable* table, int ignored1, int ignored2, int spaced);

#ifdef __cplusplus
}
#endif

#endif
