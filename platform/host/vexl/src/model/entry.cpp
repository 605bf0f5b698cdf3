// The entry points of a model library. This one source is compiled into
// each of the twelve model libraries: VEXL_MODULE_NAME names the module and
// VEXL_FACTORY the function that makes its frame. Two variants for failure
// tests leave out vexl_delete_model (VEXL_NO_DELETE) or answer null from
// vexl_create_model (VEXL_NULL_CREATE).
//
// The simulator's bit-vector class is compiled into the library with hidden
// visibility, so the library's copy never interposes on the simulator's.

#include <optional>
#include <string>

#include "ketrel/numl_integer.h"
#include "module.h"
#include "vexl/info.h"
#include "vexl/vexl.h"

#ifndef VEXL_MODULE_NAME
#error "VEXL_MODULE_NAME names the module of the library"
#endif

#define VEXL_EXPORT extern "C" VEXL_ENTRY

namespace {

struct Model {
  std::unique_ptr<vexl::Frame> frame;
  std::optional<NUML_UINTEGER> answer; // what a get answers
  std::string journalText;
};

Model* AsModel(void* model) { return static_cast<Model*>(model); }

// Runs a call's body; nothing thrown (memory exhaustion) crosses the C
// boundary: the call then has no effect.
template <class F>
void Guard(F body) {
  try {
    body();
  } catch (...) {}
}
std::string Name(const char* name) { return name ? std::string(name) : std::string(); }

vexl::PortValue FromNuml(const NUML_UINTEGER& v) {
  vexl::PortValue p(v.get_width());
  for (int i = 0; i < v.num_words(); ++i) {
    p.value[size_t(i)] = v.word(i);
    p.unknown[size_t(i)] = v.unknown_word(i);
  }
  p.flags = v.get_flags();
  return p;
}

NUML_UINTEGER ToNuml(const vexl::PortValue& p) {
  NUML_UINTEGER v(0u, p.width);
  for (int i = 0; i < int(p.value.size()); ++i) v.set_word(i, p.value[size_t(i)]);
  // set_undefined also marks every bit unknown: the unknown words are
  // written after it.
  if (p.flags & vexl::PortValue::kUndefined) v.set_undefined();
  for (int i = 0; i < int(p.unknown.size()); ++i) v.set_unknown_word(i, p.unknown[size_t(i)]);
  if (p.flags & vexl::PortValue::kHighImpedance) v.set_high_impedance();
  if (p.flags & vexl::PortValue::kWeakLow) v.set_weak_low();
  if (p.flags & vexl::PortValue::kWeakHigh) v.set_weak_high();
  return v;
}

// The value of a port for a get, recorded in the journal; a 1-bit undefined
// value for an unknown port.
const NUML_UINTEGER* Answer(Model* m, const char* name) {
  vexl::PortValue p;
  if (m->frame->get(Name(name), p)) {
    m->answer.emplace(ToNuml(p));
    m->frame->journalGet(Name(name), m->answer->to_hex_string());
  } else {
    m->answer.emplace(0u, 1);
    m->answer->set_undefined();
  }
  return &*m->answer;
}

} // namespace

VEXL_EXPORT void* vexl_create_model(void) {
#ifdef VEXL_NULL_CREATE
  return nullptr;
#else
  if (vast_info::ModuleIndex(VEXL_MODULE_NAME) < 0) return nullptr;
  try {
    Model* m = new Model;
    m->frame = vexl_model::VEXL_FACTORY();
    return m;
  } catch (...) {
    return nullptr;
  }
#endif
}

VEXL_EXPORT void vexl_init_model(void* model) {
  if (model) Guard([&] { AsModel(model)->frame->init(); });
}

#ifndef VEXL_NO_DELETE
VEXL_EXPORT void vexl_delete_model(void* model) { delete AsModel(model); }
#endif

VEXL_EXPORT void vexl_add_string_parameter_information(void* model, const char* name, const char* value) {
  if (model) Guard([&] { AsModel(model)->frame->addString(Name(name), Name(value)); });
}

VEXL_EXPORT void vexl_add_integer_parameter_information(void* model, const char* name, int value) {
  if (model) Guard([&] { AsModel(model)->frame->addInteger(Name(name), value); });
}

VEXL_EXPORT void vexl_add_port_information(void* model, const char* name, unsigned char flag, int width) {
  if (model) Guard([&] { AsModel(model)->frame->declare(Name(name), flag, width); });
}

VEXL_EXPORT const NUML_UINTEGER* vexl_get_port_value_as_numl_int(void* model, const char* name) {
  const NUML_UINTEGER* answer = nullptr;
  if (model) Guard([&] { answer = Answer(AsModel(model), name); });
  return answer;
}

VEXL_EXPORT void vexl_set_port_value_by_numl_int(void* model, const char* name, const NUML_UINTEGER* value) {
  if (!model) return;
  Model* m = AsModel(model);
  Guard([&] {
    if (!value)
      m->frame->note("set " + Name(name) + "=(null)");
    else
      m->frame->set(Name(name), FromNuml(*value), value->to_hex_string());
  });
}

VEXL_EXPORT uint64_t vexl_get_port_value(void* model, const char* name) {
  const NUML_UINTEGER* v = vexl_get_port_value_as_numl_int(model, name);
  return v ? uint64_t(v->word(0)) | uint64_t(v->word(1)) << 32 : 0u;
}

VEXL_EXPORT void vexl_set_port_value(void* model, const char* name, uint64_t value) {
  if (!model) return;
  Model* m = AsModel(model);
  Guard([&] {
    NUML_UINTEGER v(0u, m->frame->setWidth(Name(name)));
    v.set_word(0, uint32_t(value));
    v.set_word(1, uint32_t(value >> 32));
    m->frame->set(Name(name), FromNuml(v), v.to_hex_string());
  });
}

VEXL_EXPORT void vexl_evaluate_model(void* model) {
  if (model) Guard([&] { AsModel(model)->frame->evaluate(); });
}

VEXL_EXPORT const char* vexl_journal(void* model) {
  if (!model) return nullptr;
  Model* m = AsModel(model);
  Guard([&] { m->journalText = m->frame->journal().text(); });
  return m->journalText.c_str();
}
