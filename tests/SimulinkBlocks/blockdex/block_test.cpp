// Block records without a Java peer: port values, port kinds, sample time,
// dynamic parameters, names in block_factory, and the port type record.

#include "blockdex/blockdex.h"
#include "test_setup.h"

#include <gtest/gtest.h>

namespace {

using blockdex_test::fixedPort;

// Only the two kind flags are set here; bwl and bwr keep their defaults of -1, so a value built
// from this port shows that doubles need no usable lengths.
Blockdex::PortInfo doublePort(bool isComplex) {
  Blockdex::PortInfo port;
  port.is_double = true;
  port.is_complex = isComplex;
  return port;
}

TEST(Blockdex, PortValues) {
  Blockdex block("model/gain", nullptr);
  Blockdex::PortInfo in = fixedPort(16, 4, true);
  in.bwl = 4;
  in.bwr = 12;
  block.inputs = {in};
  block.outputs = {in};
  std::vector<OSRL_Type*> inputs, outputs;
  block.add_input_port_types(inputs);
  block.add_output_port_types(outputs);
  // Both directions were given the same port, so one loop can hold them to the same type, width
  // and integer length.
  for (auto* values : {&inputs, &outputs}) {
    ASSERT_EQ(values->size(), 1u);
    auto* value = dynamic_cast<OSRL_Signed*>(values->at(0));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getWidth(), 16);
    EXPECT_EQ(value->getBWL(), 4);
  }
  // The call takes the vector but leaves its length alone, so the old entries remain in it and
  // must not be used afterwards.
  block.delete_input_port_types(inputs);
  block.delete_output_port_types(outputs);
  EXPECT_EQ(inputs.size(), 1u) << "the vector is the caller's";

  // One value of each kind, the modes of the port, null for a port typed
  // outside, and no width check for doubles.
  Blockdex::PortInfo outside;
  // Such a port still takes up a slot, filled with null, so that the index of a value stays equal
  // to the index of its port.
  outside.type_from_outside = true;
  Blockdex::PortInfo modes = fixedPort(6, 2, false);
  modes.overflow_mode = sc_dt::SC_SAT;
  modes.quantization_mode = sc_dt::SC_RND;
  Blockdex::PortInfo complexSigned = fixedPort(8, 3, true);
  complexSigned.is_complex = true;
  Blockdex::PortInfo complexUnsigned = fixedPort(8, 3, false);
  complexUnsigned.is_complex = true;
  block.extras = {modes, outside, doublePort(false), doublePort(true), complexSigned, complexUnsigned};
  std::vector<OSRL_Type*> extras;
  block.add_extra_port_types(extras);
  ASSERT_EQ(extras.size(), 6u);
  auto* u = dynamic_cast<OSRL_Unsigned*>(extras[0]);
  ASSERT_NE(u, nullptr);
  *u = 100.0;
  // Six unsigned bits with two before the point leave four for the fraction: the step is 1/16 and
  // the largest value 63/16 = 3.9375, where 100 is clipped.
  EXPECT_EQ(u->toDouble(), 3.9375) << "saturated";
  *u = 0.03125;
  // 0.03125 is half of the 1/16 step. SC_RND takes it up to 0.0625, while the default SC_TRN would
  // cut it to 0.
  EXPECT_EQ(u->toDouble(), 0.0625) << "rounded";
  EXPECT_EQ(extras[1], nullptr);
  EXPECT_NE(dynamic_cast<OSRL_Double*>(extras[2]), nullptr);
  EXPECT_NE(dynamic_cast<OSRL_Double_Complex*>(extras[3]), nullptr);
  EXPECT_NE(dynamic_cast<OSRL_Signed_Complex*>(extras[4]), nullptr);
  EXPECT_NE(dynamic_cast<OSRL_Unsigned_Complex*>(extras[5]), nullptr);
  // The width of a complex value is that of one part, 8, not the 16 bits of both together.
  EXPECT_EQ(extras[4]->getWidth(), 8);
  // Entry 1 is null here, so the release has to accept null entries as well.
  block.delete_extra_port_types(extras);
}

TEST(Blockdex, ZeroWidthAndUnknownModes) {
  Blockdex block("model/bad", nullptr);
  Blockdex::PortInfo zero = fixedPort(0, 0, true);
  // The bad port stands third, with a good one after it: the failure must keep the two values
  // already appended and never reach the fourth port.
  block.outputs = {fixedPort(8, 8, true), doublePort(false), zero, fixedPort(4, 4, false)};
  std::vector<OSRL_Type*> values;
  try {
    block.add_output_port_types(values);
    ADD_FAILURE() << "a port of zero width";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Internal error: port must have non-zero width");
  }
  EXPECT_EQ(values.size(), 2u) << "the values appended before stay";
  // The vector holds two values while the block still lists four outputs, so the release must cope
  // with a vector shorter than the port list.
  block.delete_output_port_types(values);

  // A mode the Java side did not recognise is refused before SystemC reads it.
  Blockdex::PortInfo unknown = fixedPort(8, 8, true);
  unknown.overflow_mode = -1;
  block.outputs = {unknown};
  // Releasing left the two old entries in place; without this the emptiness check below would fail
  // on them.
  values.clear();
  EXPECT_THROW(block.add_output_port_types(values), std::runtime_error);
  EXPECT_TRUE(values.empty());
  // The overflow mode is made valid again so that only the quantization mode can cause the next
  // exception. SystemC numbers its quantization modes 0 to 6, which makes 7 the first value out of
  // range.
  unknown.overflow_mode = sc_dt::SC_WRAP;
  unknown.quantization_mode = 7;
  block.outputs = {unknown};
  EXPECT_THROW(block.add_output_port_types(values), std::runtime_error);

  // A static description used as a fixed-point port reaches SystemC's check.
  Blockdex::PortInfo blank;
  block.outputs = {blank};
  // sc_report derives from std::exception and not from std::runtime_error, so this expectation
  // tells SystemC's own refusal apart from the checks above.
  EXPECT_THROW(block.add_output_port_types(values), sc_core::sc_report);
  EXPECT_TRUE(values.empty());
}

TEST(Blockdex, PortKinds) {
  struct Row {
    bool isDouble, isComplex, isSigned;
    EPortType kind;
  };
  // The sign matters only for fixed-point ports: with isDouble set, both values of isSigned give
  // the same kind.
  const Row rows[] = {
      {false, false, false, PORT_UFIX},       {false, false, true, PORT_SFIX},
      {false, true, false, PORT_UFIX_COMPLEX}, {false, true, true, PORT_SFIX_COMPLEX},
      {true, false, false, PORT_DOUBLE},      {true, false, true, PORT_DOUBLE},
      {true, true, false, PORT_DOUBLE_COMPLEX}, {true, true, true, PORT_DOUBLE_COMPLEX},
  };
  // The first and last kinds are pinned as plain integers, so inserting or reordering enumerators
  // shows up here.
  EXPECT_EQ(int(PORT_UFIX), 0);
  EXPECT_EQ(int(PORT_DOUBLE_COMPLEX), 5);
  Blockdex block("model/kinds", nullptr);
  for (const Row& row : rows) {
    Blockdex::PortInfo port;
    port.is_double = row.isDouble;
    port.is_complex = row.isComplex;
    port.is_signed = row.isSigned;
    block.inputs.push_back(port);
    block.outputs.push_back(port);
    block.extras.push_back(port);
  }
  // The bound is the number of rows in the table and has to grow with it.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(block.get_input_port_type(i), rows[i].kind) << i;
    EXPECT_EQ(block.get_output_port_type(i), rows[i].kind) << i;
    EXPECT_EQ(block.get_extra_port_type(i), rows[i].kind) << i;
  }
  // With eight ports per list, 8 is the first index past the end and -1 lies just before the
  // start.
  for (int outside : {8, -1}) {
    try {
      block.get_extra_port_type(outside);
      ADD_FAILURE() << outside;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    EXPECT_THROW(block.get_input_port_type(outside), std::out_of_range);
    EXPECT_THROW(block.get_output_port_type(outside), std::out_of_range);
  }
  // Comparing addresses proves that the caller gets the block's own list and not a copy, so
  // changes made through it reach the block.
  EXPECT_EQ(&block.portsForDirection(INPORT), &block.inputs);
  EXPECT_EQ(&block.portsForDirection(OUTPORT), &block.outputs);
  EXPECT_EQ(&block.portsForDirection(EXTRAPORT), &block.extras);
}

TEST(Blockdex, SampleTime) {
  Blockdex block("model/rate", nullptr);
  auto port = [](double t) {
    Blockdex::PortInfo p;
    p.sample_time = t;
    return p;
  };
  block.outputs = {port(0), port(0.5), port(2)};
  block.inputs = {port(1)};
  // The counts are fields of their own and do not follow the lists, so the test sets them by hand.
  block.output_count = 3;
  block.input_count = 1;
  EXPECT_EQ(block.get_sample_time(), 0.5);
  block.output_count = 1;
  // Only the output with time 0 is still counted. Zero is passed over, which leaves the input's
  // 1.0 as the answer.
  EXPECT_EQ(block.get_sample_time(), 1.0) << "only the first output_count outputs count";
  block.outputs = {port(0), port(0), port(0)};
  block.inputs = {port(0)};
  // When no counted port has a positive time the answer is -1.
  EXPECT_EQ(block.get_sample_time(), -1.0);
  // Three outputs exist, so a count of 4 makes the scan ask for index 3, which is reported instead
  // of read.
  block.output_count = 4;
  try {
    block.get_sample_time();
    ADD_FAILURE() << "a count beyond its list";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
  }
}

TEST(Blockdex, MembersAndDynamicParameters) {
  Blockdex block("model/dyn", nullptr);
  EXPECT_EQ(block.name, "model/dyn");
  EXPECT_EQ(block.peer, nullptr);
  EXPECT_EQ(block.param_count, 0);
  EXPECT_EQ(block.input_count, 0);
  EXPECT_FALSE(block.setup_flag);
  EXPECT_EQ(block.get_dynamic_param("never"), "");
  // Reading an unknown key changes the map, so the presence of a key does not show that a value
  // was ever stored.
  EXPECT_EQ(block.dynamic_params.count("never"), 1u) << "entered with the empty text";
  block.store_dynamic_param("gain", "3");
  block.store_dynamic_param("gain", "4");
  EXPECT_EQ(block.get_dynamic_param("gain"), "4");
  block.set_error("broken");
  EXPECT_EQ(block.get_error(), "broken");
  block.set_counts(2, 3, 4, 5, true);
  EXPECT_EQ(block.get_error(), "") << "setting the counts empties the error";
  EXPECT_EQ(block.extra_count, 5);
  EXPECT_TRUE(block.setup_flag);

  Blockdex::PortInfo blank;
  EXPECT_EQ(blank.bwl, -1);
  EXPECT_EQ(blank.bwr, -1);
  EXPECT_EQ(blank.overflow_mode, int(sc_dt::SC_WRAP));
  EXPECT_EQ(blank.quantization_mode, int(sc_dt::SC_TRN));
}

TEST(BlockdexFactory, FindGetAndRename) {
  Blockdex* a = block_factory.get_block("factory/a", nullptr);
  ASSERT_NE(a, nullptr);
  // The first request creates the block; a repeated one must return the same object.
  EXPECT_EQ(block_factory.get_block("factory/a", nullptr), a);
  EXPECT_EQ(block_factory.find_block("factory/a"), a);
  EXPECT_EQ(block_factory.find_block("factory/none"), nullptr);
  EXPECT_EQ(block_factory.blocks.count("factory/none"), 0u) << "find creates nothing";
  Blockdex* b = block_factory.get_block("factory/b", nullptr);

  // Onto another block's name: the factory then finds this block under it.
  a->rename_block("factory/b");
  EXPECT_EQ(a->name, "factory/b");
  // Block b is still alive but no longer reachable through the factory; from here on only the
  // local pointer leads to it.
  EXPECT_EQ(block_factory.find_block("factory/b"), a);
  EXPECT_EQ(block_factory.find_block("factory/a"), nullptr);
  // To its own name: nothing changes.
  a->rename_block("factory/b");
  EXPECT_EQ(block_factory.find_block("factory/b"), a);
  // A block whose name has no entry of its own (b's name now belongs to a)
  // moves no other block's entry and leaves the new name without one.
  Blockdex* c = block_factory.get_block("factory/c", nullptr);
  b->rename_block("factory/c");
  EXPECT_EQ(b->name, "factory/c");
  EXPECT_EQ(block_factory.find_block("factory/b"), a);
  // The rename drops the entry that c held without entering b in its place, so neither block can
  // be found under this name.
  EXPECT_EQ(block_factory.find_block("factory/c"), nullptr);
  delete c;

  // Removal only takes the entry away, found under a's current name; the object itself is deleted
  // separately below.
  block_factory.remove_block(a);
  EXPECT_EQ(block_factory.find_block("factory/b"), nullptr);
  delete a;
  delete b;
}

TEST(PortType, Constructors) {
  PortType blank;
  EXPECT_EQ(blank.type, 0);
  EXPECT_EQ(blank.bwl, -1);
  EXPECT_EQ(blank.bwr, -1);
  PortType given(3, 4, 12);
  EXPECT_EQ(given.type, 3);
  EXPECT_EQ(given.bwl, 4);
  EXPECT_EQ(given.bwr, 12);
  blank = given;
  EXPECT_EQ(blank.type, 3);
  EXPECT_EQ(blank.bwl, 4);
  EXPECT_EQ(blank.bwr, 12);
  PortType copy(given);
  EXPECT_EQ(copy.bwr, 12);
}

// Without a live peer every call into Java fails the same way.
TEST(Blockdex, CallsWithoutAPeer) {
  Blockdex block("model/nopeer", nullptr);
  const std::string text = "Attempt to call a method on an object that has been garbage collected";
  auto expectFailure = [&](auto call) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      // One side is a std::string, so this compares the text and not two pointers.
      EXPECT_EQ(e.what(), text);
    }
  };
  expectFailure([&] { block.initialise_param_names(); });
  expectFailure([&] { block.load_static_port_information(); });
  expectFailure([&] { block.prepare_for_simulation(true); });
  expectFailure([&] { block.prepare_io_for_simulation(); });
  expectFailure([&] { block.register_sample_time(1.0); });
  expectFailure([&] { block.has_dynamic_param("x"); });
  expectFailure([&] { block.output_simdata(1, 2); });
  // With the list still empty, the same call failed above. One name is enough for it to return
  // before it needs the peer.
  block.param_names = {"p"};
  EXPECT_NO_THROW(block.initialise_param_names()) << "names present: nothing asked";
}

} // namespace
