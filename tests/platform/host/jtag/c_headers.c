/* Both layers' headers compiled as C: the records' layout, and a few calls
   made from C with every argument spelled out. */

#include <stddef.h>

#include "probehub/probehub.h"
#include "tapwire/tapwire.h"

_Static_assert(sizeof(OZI_HARDWARE) == 64, "OZI_HARDWARE is 64 bytes");
_Static_assert(offsetof(OZI_HARDWARE, key) == 8, "key at byte 8");
_Static_assert(offsetof(OZI_HARDWARE, server) == 48, "third text at byte 48");
_Static_assert(sizeof(OZI_DEVICE) == 24, "OZI_DEVICE is 24 bytes");
_Static_assert(offsetof(OZI_DEVICE, name) == 16, "name at byte 16");
_Static_assert(offsetof(PRH_NODE_INFO, manufacturer) == 2, "manufacturer at bytes 2-3");
_Static_assert(offsetof(PRH_NODE_INFO, version) == 5, "version at byte 5");

/* The number of cables and the number of devices on the first, through the
   count protocol; 0 on success, a negative step number otherwise. */
int jtag_c_count(uint32_t* cables, uint32_t* devices) {
  OZI_HARDWARE records[4];
  const char** names = NULL;
  uint32_t listed = 0;
  *cables = 4;
  *devices = 0;
  if (ozi_get_hardware(cables, records, 0) != OZI_SUCCESS) return -1;
  if (*cables > 0) {
    OZI_ERROR result = ozi_read_device_chain(records[0].chain, devices, NULL, false);
    if (result != OZI_ARRAY_TOO_SMALL && !(result == OZI_SUCCESS && *devices == 0)) return -2;
  }
  if (ozi_access_dr(NULL, 4, OZI_ACCESS_QUEUE | OZI_ACCESS_CAPTURE, 0, 0, NULL, 0, 4, NULL, 1) !=
      OZI_INVALID_HANDLE)
    return -3;
  if (prh_get_hardware(&listed, &names) != PRH_SUCCESS || listed != *cables) return -4;
  return 0;
}
