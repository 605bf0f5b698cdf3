#pragma once
// The native side's record of one block of the standard blockset: what the
// blockset's Java side tells about the block (parameter names, port counts and
// descriptions, the model's library and name, dynamic parameters, an error
// text), the calls back into the block's Java object for what it lacks, the
// block's port values (as its ModelPortSetup) and the creation of its model.
// The records live in block_factory under the block's name, where the
// input/output and bus S-functions find them and read their members and port
// records directly.

#include "blockdex/model.h"
#include "blockdex/param_map.h"
#include "blockdex/port_setup.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// The native peer of a block's Java object (blockdex/jni_peer.h).
class jni_Block_c;

class Blockdex : public ModelPortSetup {
public:
  // One port's description, filled by the Java side.
  struct PortInfo {
    // Integer and fraction bits of a fixed-point port; -1 while unknown.
    std::int32_t bwl = -1;
    std::int32_t bwr = -1;
    bool is_signed = false;
    bool is_complex = false;
    // The second flag of a static port description (stored only).
    bool static_option = false;
    // The port's type is decided outside the block: its value is not made here.
    bool type_from_outside = false;
    double sample_time = 0.0;
    std::string name;
    // SystemC's mode numbers; -1 when the Java side's name was not recognised.
    // A port that was never given modes has SystemC's defaults.
    std::int32_t overflow_mode = sc_dt::SC_WRAP;
    std::int32_t quantization_mode = sc_dt::SC_TRN;
    bool is_double = false;
    // Set by the input/output S-function once the port's data type is
    // registered; cleared whenever the port is described again.
    bool type_registered = false;
    // The last flag of a port description (stored only).
    bool port_option = false;

    // PORT_DOUBLE_COMPLEX, PORT_DOUBLE, then by is_complex and is_signed.
    EPortType port_type() const;
  };

  Blockdex(const char* name, jni_Block_c* peer);
  // Frees the members only: neither the block_factory entry nor the peer.
  ~Blockdex() override;
  Blockdex(const Blockdex&) = delete;
  Blockdex& operator=(const Blockdex&) = delete;

  // One new value per port of the list, appended in port order: null for a
  // port typed outside, a double (complex) value for a double port, else a
  // fixed-point value of bwl + bwr bits with bwl integer bits and the port's
  // modes. A fixed-point port of zero width throws std::runtime_error
  // "Internal error: port must have non-zero width" (the values appended
  // before it stay in the vector).
  void add_input_port_types(std::vector<OSRL_Type*>& values) const override;
  void add_output_port_types(std::vector<OSRL_Type*>& values) const override;
  void add_extra_port_types(std::vector<OSRL_Type*>& values) const;
  // Delete every non-null value; the vector is left as it is.
  void delete_input_port_types(const std::vector<OSRL_Type*>& values) const override;
  void delete_output_port_types(const std::vector<OSRL_Type*>& values) const override;
  void delete_extra_port_types(const std::vector<OSRL_Type*>& values) const;
  // std::out_of_range "invalid vector<T> subscript" outside the list.
  EPortType get_input_port_type(int port) const override;
  EPortType get_output_port_type(int port) const override;
  EPortType get_extra_port_type(int port) const override;

  // Asks the Java object for the model information, then the registry for
  // the factory of `library` and `model`: a new model owned by the caller.
  // Without a factory, the MATLAB error "Model '<library>':'<model>' cannot
  // be found".
  Model* create_model(ParamMap& params);
  // The first positive sample time of the first output_count outputs, else
  // of the first input_count inputs, else -1.
  double get_sample_time();
  // Asks the Java object for the parameters when there are no names yet.
  void initialise_param_names();
  // Sizes the port lists to the counts, then asks the Java object for the
  // static port information.
  void load_static_port_information();
  // Optionally asks for the parameters first; sizes the port lists and asks
  // the Java object for the complete port information.
  void prepare_for_simulation(bool reload_parameters);
  bool prepare_io_for_simulation();
  bool prepare_log_files();
  bool register_sample_time(double sample_time);
  void output_simdata(double a, double b);
  // Asks the Java object whether the block has the dynamic parameter.
  bool has_dynamic_param(const std::string& name);
  // The stored value; a name never stored is entered with the empty text.
  std::string get_dynamic_param(const std::string& name);
  void store_dynamic_param(const char* name, const char* value);
  const std::string& get_error();
  // Moves the block_factory entry from the old name to the new one, then
  // takes the new name. An entry of the old name that belongs to another
  // block stays; the new name is then left without an entry, as for a block
  // that has none.
  void rename_block(const char* new_name);
  // INPORT the inputs, OUTPORT the outputs, any other value the extra ports.
  std::vector<PortInfo>& portsForDirection(InOut direction);

  // Used by the Java natives.
  void set_param_names(const std::vector<std::string>& names);
  void set_counts(std::int32_t params, std::int32_t inputs, std::int32_t outputs, std::int32_t extras, bool flag);
  void set_model(const char* library, const char* model, const char* directory);
  void set_error(const char* text);

  std::string name;
  jni_Block_c* peer;
  std::vector<std::string> param_names;
  std::string model;
  std::string library;
  std::int32_t param_count = 0;
  std::int32_t input_count = 0;
  std::int32_t output_count = 0;
  std::int32_t extra_count = 0;
  bool setup_flag = false;
  std::vector<PortInfo> inputs;
  std::vector<PortInfo> outputs;
  std::vector<PortInfo> extras;
  std::string error;
  std::map<std::string, std::string> dynamic_params;

private:
  void resize_ports();
};

// The blocks by name. The factory does not own them.
class BlockdexFactory {
public:
  // The registered block, or null.
  Blockdex* find_block(const char* name);
  // The registered block; when none, a new Blockdex(name, peer) registered
  // under the name.
  Blockdex* get_block(const char* name, jni_Block_c* peer);
  // The new name takes whatever the old name mapped to (replacing an entry
  // under the new name) and the old name's entry goes; an old name without an
  // entry leaves the new name without one. Renaming a name to itself changes
  // nothing.
  void rename(const std::string& old_name, const std::string& new_name);
  // Erases a name's entry without deleting the block.
  void remove(const std::string& name);
  // Erases every entry that maps to the block.
  void remove_block(const Blockdex* block);

  std::unordered_map<std::string, Blockdex*> blocks;
};

extern BlockdexFactory block_factory;
