#ifndef PROBEHUB_PROBEHUB_H
#define PROBEHUB_PROBEHUB_H
/*
 * The debug hub: the cables and devices by name, and the nodes of a
 * configured FPGA's hub with their identity.
 *
 * Here the hub serves the simulated world of tapwire/jtagsim.h, in-process
 * and deterministic; no hardware is ever reached. Usable from C and C++.
 * Every result is an int, 0 success. A call that fails on its arguments
 * writes to none of the caller's memory.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  PRH_SUCCESS = 0,
  /* A null pointer where one is needed. */
  PRH_INVALID_ARGUMENT = 1,
  /* No cable of that name. */
  PRH_NO_CABLE = 2,
  /* No device of that name on the cable. */
  PRH_NO_DEVICE = 3,
  /* The device has no hub: an FPGA that is not configured. */
  PRH_NO_HUB = 4,
  /* A hub handle that is not open (closed, never opened, or from a world
     that no longer exists). */
  PRH_INVALID_HANDLE = 5,
  /* A node index at or beyond the hub's node count. */
  PRH_NO_NODE = 6
};

/* The identity of a hub node. 8 bytes. */
typedef struct PRH_NODE_INFO {
  uint8_t instance;      /* 0 */
  uint8_t reserved0;     /* 1 */
  uint16_t manufacturer; /* 2-3 */
  uint8_t type;          /* 4 */
  uint8_t version;       /* 5 */
  uint16_t reserved1;    /* 6-7 */
} PRH_NODE_INFO;

/* The names of the cables, in the order they were added, a name added
   twice listed twice. The array (followed by a null entry) belongs to the
   library and stays valid until the world changes. */
int prh_get_hardware(uint32_t* count, const char*** names);

/* The names of the devices on a cable (the last cable of that name), in
   chain order: a device's position is its index in the chain. A device
   without a name is listed as "". The array is as prh_get_hardware's. */
int prh_get_device(const char* cable, uint32_t* count, const char*** names);

/* Opens the hub of a device (names as listed; the last of equal names).
   *hub receives a handle of 0 or more. */
int prh_hub_open(const char* cable, const char* device, int32_t* hub);

/* The hub's node count, written as exactly one byte. */
int prh_hub_get_number_of_nodes(int32_t hub, uint8_t* count);

/* The identity of node `index` (0 first, in hub order). */
int prh_hub_get_node_info(int32_t hub, uint8_t index, PRH_NODE_INFO* info);

/* Releases the handle; calls on it fail from then on. */
int prh_hub_close(int32_t hub);

#ifdef __cplusplus
}
#endif

#endif
