#ifndef TAPWIRE_TAPWIRE_H
#define TAPWIRE_TAPWIRE_H
/*
 * The JTAG client: cables (hardware connections) with their chains, the
 * devices of a chain, and the nodes of a device's debug hub, opened, locked
 * and scanned through instruction overlays and data-register scans.
 *
 * Here the client serves a simulated world (tapwire/jtagsim.h), in-process
 * and deterministic; no hardware is ever reached. Usable from C and C++.
 *
 * Handles are opaque and never dereferenced by the library: a null, closed,
 * unknown or stale handle is answered with an error code. No call ends the
 * process on a caller's mistake, and a call that fails on its arguments
 * writes to none of the caller's memory.
 */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result of every call. */
typedef int32_t OZI_ERROR;

enum {
  OZI_SUCCESS = 0,
  /* A null pointer where one is needed, a scan of length 0 or of more than
     2^28 bits (length times repeat count), a repeat count of 0, an unknown
     pack style. */
  OZI_INVALID_ARGUMENT = 1,
  /* A chain or node handle that is null, closed, unknown or from a world
     that no longer exists. */
  OZI_INVALID_HANDLE = 2,
  /* No cable of that name, no device at that index, no node of that
     identity and application name. */
  OZI_NOT_FOUND = 3,
  /* The chain is locked already. */
  OZI_CHAIN_LOCKED = 4,
  /* The call needs the chain lock (ozi_find_node), or the chain to unlock
     is not locked. */
  OZI_CHAIN_NOT_LOCKED = 5,
  /* The node is locked already (by this or another open handle). */
  OZI_NODE_LOCKED = 6,
  /* The call needs the node lock held through this handle. */
  OZI_NODE_NOT_LOCKED = 7,
  /* A claim of an unknown claim type or of an overlay the node does not
     have; a selection of an overlay this handle did not claim. */
  OZI_BAD_CLAIM = 8,
  /* A data-register scan before any overlay was selected. */
  OZI_NO_OVERLAY = 9,
  /* A scan whose write or read range does not lie within the register. */
  OZI_BAD_RANGE = 10,
  /* The caller's array is too small; the count now holds the number of
     records needed. */
  OZI_ARRAY_TOO_SMALL = 47
};

/* Handles: a cable's scan chain, and an open node of a device's hub. */
typedef struct OZI_CHAIN OZI_CHAIN;
typedef struct OZI_OPEN OZI_OPEN;

/* How the bits of a scan are packed in the caller's buffers. The world
   packs every style the same way (least significant bit of byte 0 first)
   and records the style; values above 2 are refused. */
typedef enum OZI_PACK_STYLE { OZI_PACK_BITS = 0, OZI_PACK_BYTES = 1, OZI_PACK_LSB_FIRST = 2 } OZI_PACK_STYLE;

/* Flag words of ozi_access_dr. Recorded; the world queues every scan until
   ozi_flush and fills a read buffer whenever a read length is given. */
enum {
  OZI_ACCESS_QUEUE = 0x01,  /* the scan waits for the next flush */
  OZI_ACCESS_CAPTURE = 0x10 /* the captured bits are wanted */
};

/* Claim types of ozi_find_node: a claim of one overlay, exclusive or
   shared with other open handles of the node. Only these two are known. */
enum { OZI_CLAIM_OVERLAY = 0x001, OZI_CLAIM_OVERLAY_SHARED = 0x101 };

/* Option flag of ozi_find_node (the word is recorded and left unchanged). */
enum { OZI_FIND_EXACT = 0x1 };

/* One hardware connection (cable). 64 bytes. */
typedef struct OZI_HARDWARE {
  OZI_CHAIN* chain;      /* 0: the cable's chain, the same for the cable's life */
  uint32_t key;          /* 8: the same in every enumeration */
  uint32_t reserved0;    /* 12 */
  const char* name;      /* 16: the cable's name (may be null) */
  const char* port;      /* 24: where it is attached (may be null) */
  uint8_t reserved1[16]; /* 32 */
  const char* server;    /* 48: the server that serves it (may be null) */
  uint8_t reserved2[8];  /* 56 */
} OZI_HARDWARE;

/* One device of a chain. 24 bytes. */
typedef struct OZI_DEVICE {
  uint32_t identifier;  /* 0: the device identifier */
  uint8_t reserved[12]; /* 4 */
  const char* name;     /* 16: the device's name, null when it has none */
} OZI_DEVICE;

/* The texts of the records belong to the library: valid until the world
   changes the cable or device or ends. */

/* Lists the cables. *count: in, the capacity of records; out, the number
   of cables. A capacity below that number answers OZI_ARRAY_TOO_SMALL and
   writes no record. timeLimit in milliseconds (recorded). */
OZI_ERROR ozi_get_hardware(uint32_t* count, OZI_HARDWARE* records, uint32_t timeLimit);

/* Fills the record of the cable of that name (the last one added when two
   share it). An unknown name clears the record (a null chain). */
OZI_ERROR ozi_find_hardware(const char* name, OZI_HARDWARE* record, uint32_t timeLimit);

/* The chain lock. Locking a locked chain fails at once (no waiting). */
OZI_ERROR ozi_lock_chain(OZI_CHAIN* chain, uint32_t timeLimit);
OZI_ERROR ozi_unlock_chain(OZI_CHAIN* chain);

/* Lists the devices of a chain in chain order, with the count protocol of
   ozi_get_hardware. The flag is recorded. */
OZI_ERROR ozi_read_device_chain(OZI_CHAIN* chain, uint32_t* count, OZI_DEVICE* devices, bool refresh);

/* Opens the node of the device at deviceIndex whose instance, type word
   ((type << 11) | manufacturer) and application name match, claiming the
   claimCount (claim type, overlay) pairs of claims. Needs the chain lock.
   *flags is read and recorded (may be null). On success *node is a new
   open handle; when no node matches, or a claim fails, *node is null. */
OZI_ERROR ozi_find_node(OZI_CHAIN* chain, uint32_t deviceIndex, uint32_t instance, uint32_t typeWord,
                        const uint32_t* claims, uint32_t claimCount, const char* application, OZI_OPEN** node,
                        uint32_t* flags);

/* The node lock, held by one open handle at a time. */
OZI_ERROR ozi_lock(OZI_OPEN* node, uint32_t timeLimit, OZI_PACK_STYLE packStyle);
OZI_ERROR ozi_unlock(OZI_OPEN* node);

/* Selects an overlay claimed through this handle. Queued as a scan is:
   the selection takes effect, and *captured (when not null) receives the
   overlay selected before it (0xFFFFFFFF when none was), at the flush. */
OZI_ERROR ozi_access_overlay(OZI_OPEN* node, uint32_t overlay, uint32_t* captured);

/* Queues a scan of a data register of `length` bits under the overlay
   selected last, repeated `repeat` times. writeBits holds writeLength bits
   (least significant bit of byte 0 first), shifted into register bits
   writeOffset onwards; the other register bits are 0. They are copied at
   this call. At the flush, readBits receives register bits readOffset to
   readOffset + readLength - 1 from bit 0 on, each repetition in the next
   (readLength + 7) / 8 bytes, bits past readLength cleared; the buffer is
   untouched before. Needs the node lock. */
#ifdef __cplusplus
OZI_ERROR ozi_access_dr(OZI_OPEN* node, uint32_t length, uint32_t flags, uint32_t writeOffset, uint32_t writeLength,
                        const uint8_t* writeBits, uint32_t readOffset, uint32_t readLength, uint8_t* readBits,
                        uint32_t repeat = 1);
#else
OZI_ERROR ozi_access_dr(OZI_OPEN* node, uint32_t length, uint32_t flags, uint32_t writeOffset, uint32_t writeLength,
                        const uint8_t* writeBits, uint32_t readOffset, uint32_t readLength, uint8_t* readBits,
                        uint32_t repeat);
#endif

/* Performs the queued selections and scans of this handle, in order. Needs
   the node lock. The queue survives ozi_unlock and a new ozi_lock. */
OZI_ERROR ozi_flush(OZI_OPEN* node);

/* Closes the open handle: its queue is dropped and its node lock given up. */
OZI_ERROR ozi_close_device(OZI_OPEN* node);

#ifdef __cplusplus
}
#endif

#endif
