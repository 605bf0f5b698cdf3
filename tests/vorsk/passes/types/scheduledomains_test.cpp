// The scheduled-domains parameter: accepted forms, and every malformed form
// with its keyed message.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain_test_support.h"
#include "vorsk/passes/types/domaininfer.h"

using namespace vorsk;

namespace {

// Fixture that stores a schedule-domains parameter on one small model, runs DomainInference's
// parser on it and turns the resulting records into text lines. Tests compare those lines, and the
// messages gathered by the listener, with exact expected lists. GoogleTest builds a new fixture
// for each test, so a test starts with no parameter on the model, but cases looped inside one test
// share the model and the listener.
class ScheduleDomainsParamTest : public domain_test::DomainTest {
protected:
  // Model m: block src drives wire s into port a of block b; b drives wire q.
  // Model n (nested elsewhere) holds block inner with wire w.
  ScheduleDomainsParamTest() {
    m = model("m");
    src = block(m, "src");
    b = block(m, "b");
    s = wire(src, "s");
    // The port named a comes into being on b through this connection. Together with q below, b
    // then has one name that is only a port and one that is only a wire, which the wrong-tag cases
    // need.
    a = connect(s, b, "a");
    q = wire(b, "q");
    // The block inner exists in the design but not in m, so a signpost naming it must fail the
    // block lookup.
    n = model("n");
    wire(block(n, "inner"), "w");
  }

  // "begin|end domain block wire|port name" per entry, begins first.
  std::vector<std::string> describe(const DomainInference::DomainDeliminators& d) {
    std::vector<std::string> result;
    // Entries come out grouped by kind, not in the order written: all begins, then all ends, each
    // group in its list's own order.
    for (const auto* list : {&d.begins, &d.ends}) {
      for (const DomainInference::DomainDeliminator& e : *list) {
        // The kind must agree with the list holding the entry: 0 in begins, 1 in ends.
        EXPECT_EQ(e.kind, list == &d.begins ? 0 : 1);
        // Exactly one of wire and port is set. The text built below relies on this, since it reads
        // the port's name whenever the wire is null.
        EXPECT_TRUE((e.wire == nullptr) != (e.port == nullptr));
        EXPECT_EQ(&e.block->getModel(), m);
        if (e.wire) {
          EXPECT_EQ(&e.wire->getBlock(), e.block);
        }
        if (e.port) {
          EXPECT_EQ(&e.port->getBlock(), e.block);
        }
        std::string line = std::string(e.kind == 0 ? "begin " : "end ") + text(e.domain) + " " +
                           text(e.block->getName()) + " " +
                           (e.wire ? "wire " + text(e.wire->getName()) : "port " + text(e.port->getName()));
        result.push_back(line);
      }
    }
    return result;
  }

  // Replaces the parameter on m and parses it. The listener is left alone, so a caller that checks
  // messages for several texts in a row has to clear it between calls.
  DomainInference::DomainDeliminators parseText(const std::string& parameter) {
    m->setParam(key(A_SYNTH_SCHEDULE_DOMAINS), pv(parameter));
    return DomainInference::parseScheduledDomainsParameter(*m);
  }

  Model *m, *n;
  Block *src, *b;
  Wire *s, *q;
  Port* a;
};

// The first parse runs with no parameter set at all. The message check comes last and so covers
// all four parses.
TEST_F(ScheduleDomainsParamTest, AbsentOrNonTupleParameterGivesNothingSilently) {
  EXPECT_TRUE(describe(DomainInference::parseScheduledDomainsParameter(*m)).empty());
  for (const char* value : {"5", "someString", "()"}) {
    EXPECT_TRUE(describe(parseText(value)).empty()) << value;
  }
  EXPECT_TRUE(listener.messages.empty());
}

// Five entries are split by kind: the first, third and fifth become begins, the second and fourth
// ends. A repeated entry is kept twice, either kind may sit on a wire or a port, and a domain may
// itself be a tuple.
TEST_F(ScheduleDomainsParamTest, AcceptedFormsKeepTheParameterOrderPerKind) {
  const auto d = parseText(
      "((d1 scheduleDomainBegin (b wireTag q)) (d2 scheduleDomainEnd (b portTag a))"
      " (d3 scheduleDomainBegin (b portTag a)) ((tuple 7) scheduleDomainEnd (src wireTag s))"
      " (d1 scheduleDomainBegin (b wireTag q)))");
  EXPECT_EQ(describe(d), (std::vector<std::string>{"begin d1 b wire q", "begin d3 b port a", "begin d1 b wire q",
                                                   "end d2 b port a", "end (tuple 7) src wire s"}));
  // The text lines compare names only; these checks show that the records point to the model's own
  // wire and port objects.
  EXPECT_EQ(d.begins[0].wire, q);
  EXPECT_EQ(d.ends[0].port, a);
  // Domains are the interned values themselves.
  EXPECT_EQ(d.begins[0].domain, str("d1"));
  EXPECT_TRUE(listener.messages.empty());
}

// One parameter text with its full expected outcome. An entry can be reported and still recorded,
// so both lists may be filled for the same text.
struct MalformedCase {
  const char* parameter;
  std::vector<std::string> entries;   // what is still recorded
  std::vector<std::string> messages;  // id{params in name order}
};

TEST_F(ScheduleDomainsParamTest, MalformedFormsAreReportedWithTheirIds) {
  const std::vector<MalformedCase> cases = {
      {"((d1 scheduleDomainBegin))", {}, {"BAD_DOMAIN_BOUNDARY_SPEC{boundarySpec=(d1 scheduleDomainBegin),modelName=m}"}},
      {"(x (d2 scheduleDomainEnd (b portTag a)))",
       {"end d2 b port a"},
       {"BAD_DOMAIN_BOUNDARY_SPEC{boundarySpec=x,modelName=m}"}},
      {"((d1 scheduleDomainBegin (b wireTag q) extra))",
       {},
       {"BAD_DOMAIN_BOUNDARY_SPEC{boundarySpec=(d1 scheduleDomainBegin (b wireTag q) extra),modelName=m}"}},
      // A bad boundary word counts as an end.
      {"((d1 scheduleDomainIgnore (b portTag a)))",
       {"end d1 b port a"},
       {"BAD_DOMAIN_BOUNDARY_SPEC_BEGINEND{beginOrEnd=scheduleDomainIgnore,"
        "boundarySpec=(d1 scheduleDomainIgnore (b portTag a)),modelName=m}"}},
      {"((d1 scheduleDomainBegin x))",
       {},
       {"BAD_DOMAIN_BOUNDARY_SPEC_BADSIGNPOST{boundarySpec=(d1 scheduleDomainBegin x),modelName=m,signpost=*INVALID*}"}},
      {"((d1 scheduleDomainBegin (b wireTag)))",
       {},
       {"BAD_DOMAIN_BOUNDARY_SPEC_BADSIGNPOST{boundarySpec=(d1 scheduleDomainBegin (b wireTag)),modelName=m,"
        "signpost=(b wireTag)}"}},
      // A bad tag is taken as a port tag.
      {"((d1 scheduleDomainBegin (b fooTag a)))",
       {"begin d1 b port a"},
       {"BAD_DOMAIN_BOUNDARY_SPEC_BADSIGNPOST{boundarySpec=(d1 scheduleDomainBegin (b fooTag a)),modelName=m,"
        "signpost=(b fooTag a)}"}},
      {"((d1 scheduleDomainBegin (b fooTag q)))",
       {},
       {"BAD_DOMAIN_BOUNDARY_SPEC_BADSIGNPOST{boundarySpec=(d1 scheduleDomainBegin (b fooTag q)),modelName=m,"
        "signpost=(b fooTag q)}",
        "BAD_DOMAIN_BOUNDARY_SPEC_BADSIGNPOST_NOPORT{blockName=b,boundarySpec=(d1 scheduleDomainBegin (b fooTag q)),"
        "modelName=m,portName=q,signpost=(b fooTag q)}"}},
      {"((d1 scheduleDomainBegin (nob wireTag q)))",
       {},
       {"BAD_DOMAIN_BOUNDARY_SPEC_BADSIGNPOST_NOBLOCK{blockName=nob,boundarySpec=(d1 scheduleDomainBegin (nob wireTag "
        "q)),modelName=m,signpost=(nob wireTag q)}"}},
      // A block of a nested model is no block of this model.
      {"((d1 scheduleDomainBegin (inner wireTag w)))",
       {},
       {"BAD_DOMAIN_BOUNDARY_SPEC_BADSIGNPOST_NOBLOCK{blockName=inner,boundarySpec=(d1 scheduleDomainBegin (inner "
        "wireTag w)),modelName=m,signpost=(inner wireTag w)}"}},
      // An input port's name with the wire tag, and a wire's name with the port tag.
      {"((d1 scheduleDomainBegin (b wireTag a)))",
       {},
       {"BAD_DOMAIN_BOUNDARY_SPEC_BADSIGNPOST_NOWIRE{blockName=b,boundarySpec=(d1 scheduleDomainBegin (b wireTag a)),"
        "modelName=m,signpost=(b wireTag a),wireName=a}"}},
      {"((d1 scheduleDomainEnd (b portTag q)) (d2 scheduleDomainEnd (b portTag a)))",
       {"end d2 b port a"},
       {"BAD_DOMAIN_BOUNDARY_SPEC_BADSIGNPOST_NOPORT{blockName=b,boundarySpec=(d1 scheduleDomainEnd (b portTag q)),"
        "modelName=m,portName=q,signpost=(b portTag q)}"}},
  };
  for (const MalformedCase& c : cases) {
    // Without this, messages of earlier cases would be counted against the current one.
    listener.clear();
    EXPECT_EQ(describe(parseText(c.parameter)), c.entries) << c.parameter;
    // Number and order of messages matter too. For (b fooTag q) the bad tag is reported first; q
    // is then looked up as a port, and because b has only a wire of that name, a second message
    // follows.
    EXPECT_EQ(listener.lines(), c.messages) << c.parameter;
    for (const auto& msg : listener.messages) EXPECT_EQ(msg.level, 2);
  }
}

// The empty piece is in turn the domain, the signpost's block name and the signpost's wire name.
// The first has a message id of its own, while the other two share the bad-signpost id.
TEST_F(ScheduleDomainsParamTest, EmptyPiecesAreReportedAndSkipped) {
  // Empty elements cannot be written in the text form; build them directly.
  auto tuple = [this](std::vector<PureValueRef> elements) {
    return PureValueRef(PureTupleValue::get(elements, ctx));
  };
  // A well-formed signpost, used by the good entry of each round and by the case whose domain is
  // empty, so that only the domain is at fault there.
  const PureValueRef wirePost = tuple({str("b"), key(A_WIRE_TAG), str("q")});
  struct Case {
    PureValueRef spec;
    std::string id;
  };
  const std::vector<Case> cases = {
      {tuple({PureValueRef(), key(A_SCHEDULE_DOMAIN_BEGIN), wirePost}), "BAD_DOMAIN_BOUNDARY_SPEC_INVALIDDOMAIN"},
      {tuple({str("d"), key(A_SCHEDULE_DOMAIN_BEGIN), tuple({PureValueRef(), key(A_WIRE_TAG), str("q")})}),
       "BAD_DOMAIN_BOUNDARY_SPEC_BADSIGNPOST"},
      {tuple({str("d"), key(A_SCHEDULE_DOMAIN_BEGIN), tuple({str("b"), key(A_WIRE_TAG), PureValueRef()})}),
       "BAD_DOMAIN_BOUNDARY_SPEC_BADSIGNPOST"},
  };
  for (const Case& c : cases) {
    listener.clear();
    // The broken entry stands before a good one. Finding "ok" in the result shows that parsing
    // goes on after the report instead of stopping.
    m->setParam(key(A_SYNTH_SCHEDULE_DOMAINS), tuple({c.spec, tuple({str("ok"), key(A_SCHEDULE_DOMAIN_BEGIN), wirePost})}));
    EXPECT_EQ(describe(DomainInference::parseScheduledDomainsParameter(*m)),
              (std::vector<std::string>{"begin ok b wire q"}));
    EXPECT_EQ(listener.ids(), (std::vector<std::string>{c.id}));
    // ASSERT rather than EXPECT, because the next line indexes the first message and must not run
    // on an empty list.
    ASSERT_EQ(listener.messages.size(), 1u);
    EXPECT_EQ(listener.messages[0].params.get("modelName"), "m");
  }
}

TEST_F(ScheduleDomainsParamTest, ParsingChangesNothingInTheModel) {
  // One entry resolves and the other names a block that m lacks, so both the successful and the
  // failing lookup are covered.
  const PureValueRef value = pv("((d1 scheduleDomainBegin (b wireTag q)) (d2 scheduleDomainEnd (nob portTag a)))");
  m->setParam(key(A_SYNTH_SCHEDULE_DOMAINS), value);
  const std::size_t params = b->param_size();
  DomainInference::parseScheduledDomainsParameter(*m);
  EXPECT_EQ(m->getParam(key(A_SYNTH_SCHEDULE_DOMAINS)), ValueRefBase<Value>(value));
  EXPECT_EQ(b->param_size(), params);
  // Still just src and b: looking up nob has not added a block.
  EXPECT_EQ(m->size(), 2u);
}

} // namespace
