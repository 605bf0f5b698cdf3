#pragma once
// Fixtures of the folding flow tests: a marked channel subsystem holding a
// filter (sample delays, constant multipliers, adders and a cast) with its
// folding settings, a recorder of the generation layer's messages that
// keeps errors as exceptions, and the lookup of models by name.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kitgen_support.h"
#include "mqx_common/messages.h"
#include "preparation_support.h"
#include "test_design.h"

namespace flow_test {

// The folding settings of a marked model.
struct FoldingSettings {
  double sampleRate = 10.0;
  double clockRate = 240.0;
  int channels = 1;
  int maxLatency = 100;
  // The channel blocks carry a packet-begin signal ("pb" in and out).
  bool packetBegin = false;
};

// Writes the settings on the model, with the test device, and marks it
// unscheduled as the front end does (prep_test::markUnscheduled), so that
// generation adds no register.
void applySettings(kitgen::KitBuilder& k, vorsk::Model* m, const FoldingSettings& settings);

// The marked model of the name: x0 (s8.0) in, through the body (given the
// model and x0), cut to s16.0, as output q0, inside channel blocks with
// valid and channel (and packet begin when the settings ask for it).
vorsk::Model* channelModel(kitgen::KitBuilder& k, const std::string& name, const FoldingSettings& settings,
                           const std::function<vorsk::Wire*(vorsk::Model*, vorsk::Wire*)>& body, bool root = true);

// The coefficient of tap t of filterModel: 3, -2, 5, 1, then the same plus
// 1, plus 2 and so on, every four taps.
long filterCoefficient(int t);

// The marked model of the name: x0 (s8.0) through a filter of the taps
// y = sum c_i x[-i], c_i = 3, -2, 5, 1, ..., cut to s16.0, as output q0.
vorsk::Model* filterModel(kitgen::KitBuilder& k, const std::string& name, int taps, const FoldingSettings& settings,
                          bool root = true);

// A root model of the name that instantiates the model as "inst", passing
// valid, channel and x0 in and valid, channel and q0 out; the model is no
// root any more.
vorsk::Model* wrapModel(kitgen::KitBuilder& k, vorsk::Model* inner, const std::string& name);

// The id and text of the keyed error that the call raises; empty when it
// raises none.
std::pair<std::string, std::string> errorOf(const std::function<void()>& call);

// Records the warnings and information of the generation layer while it
// lives (errors are raised as the layer's exceptions).
class MessageRecorder : public OSRLAMessageHandler {
public:
  MessageRecorder();
  ~MessageRecorder() override;
  void handleMessage(Severity severity, const std::string& id, const std::string& text) override;

  struct Message {
    Severity severity;
    std::string id;
    std::string text;
  };
  std::vector<Message> messages;
  std::vector<std::string> ids(Severity severity) const;

private:
  OSRLAMessageHandler* m_previous;
};

// Records every diagnostic of the kit's context while it lives (the
// previous listener comes back at the end).
class KitMessageRecorder {
public:
  explicit KitMessageRecorder(vorsk::Context* ctx);
  KitMessageRecorder(const KitMessageRecorder&) = delete;
  KitMessageRecorder& operator=(const KitMessageRecorder&) = delete;
  ~KitMessageRecorder();
  // The id, model and block of every error, in arrival order.
  std::vector<std::string> errors() const;
  test_design::RecordingContextListener listener;

private:
  vorsk::Context* m_ctx;
  vorsk::ContextListener* m_previous;
};

} // namespace flow_test
