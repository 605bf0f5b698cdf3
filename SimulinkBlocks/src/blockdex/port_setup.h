#pragma once
// Port kinds and the interface through which models make and free the values
// of a block's ports.

#include "blockdex/osrl_type.h"

#include <cstdint>
#include <vector>

// The kind of a port's value. The block libraries choose their template
// instances by these numbers.
enum EPortType : std::int32_t {
  PORT_UFIX = 0,
  PORT_SFIX = 1,
  PORT_UFIX_COMPLEX = 2,
  PORT_SFIX_COMPLEX = 3,
  PORT_DOUBLE = 4,
  PORT_DOUBLE_COMPLEX = 5
};

// A port list: the inputs, the outputs, and (any other value) the extra ports.
enum InOut { INPORT = 0, OUTPORT = 1, EXTRAPORT = 2 };

// Makes and frees the port values of one block (implemented by Blockdex). The
// add operations append one new value per port, in port order (null for a
// port whose value is made elsewhere); the caller owns them and frees them
// with the matching delete operation, which deletes every non-null value and
// leaves the vector as it is.
class ModelPortSetup {
public:
  virtual void add_input_port_types(std::vector<OSRL_Type*>& values) const = 0;
  virtual void delete_input_port_types(const std::vector<OSRL_Type*>& values) const = 0;
  virtual void add_output_port_types(std::vector<OSRL_Type*>& values) const = 0;
  virtual void delete_output_port_types(const std::vector<OSRL_Type*>& values) const = 0;
  // The kind of the port at the index; std::out_of_range outside the list.
  virtual EPortType get_input_port_type(int port) const = 0;
  virtual EPortType get_output_port_type(int port) const = 0;
  virtual EPortType get_extra_port_type(int port) const = 0;
  virtual ~ModelPortSetup();
};

// A port type record: a type code and two numbers, by their defaults the
// integer and fraction bits (-1 when unknown). Not interpreted here.
class PortType {
public:
  using Type = std::int32_t;

  PortType() : type(0), bwl(-1), bwr(-1) {}
  PortType(Type type_, std::int32_t bwl_, std::int32_t bwr_) : type(type_), bwl(bwl_), bwr(bwr_) {}
  PortType(const PortType& other) = default;
  PortType& operator=(const PortType& other) = default;

  Type type;
  std::int32_t bwl;
  std::int32_t bwr;
};
