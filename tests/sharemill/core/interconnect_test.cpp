// The interconnect of unit and storage ports: its edge cases, and a seeded
// differential test against a brute-force model that keeps every wire in a
// plain list in creation order; the machine description's validity check,
// unit lists, removal and ROM ownership.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "sharemill/core/machine_description.h"
#include "sharemill_support.h"

namespace interconnect_tests {

using namespace folder;
using sharemill_test::FolderTest;

// Each test runs on a new fixture object, so the factory starts afresh and the interconnect starts
// empty. The expected lists depend on this: units and storage are numbered separately, each from 0
// in creation order, so the first unit and the first storage component both have identifier 0.
class InterconnectTest : public FolderTest {
protected:
  boost::shared_ptr<MachineComponentFactory> factory = MachineComponentFactory::createFactory();
  FuStorageInterconnect net;

  FuDescription* unit(int inputs = 2, int outputs = 2) {
    return factory->createFuDescription(opType("addBlock", inputs, outputs));
  }
};

// Reduces components to their identifiers and keeps the order given, so comparing with a literal
// list checks order and duplicates as well as membership.
template <class T> std::vector<int> ids(const std::vector<const T*>& list) {
  std::vector<int> out;
  for (const T* item : list) out.push_back(item->getIdentifier());
  return out;
}

// Turns unit or storage ports into (identifier, port number) pairs. The pair doesn't say which
// kind of component it names; that follows from the query that returned the list.
template <class T> std::vector<std::pair<int, int>> ports(const std::vector<MachineComponentPort<T>>& list) {
  std::vector<std::pair<int, int>> out;
  for (const auto& port : list) out.emplace_back(port.getDescription()->getIdentifier(), port.getPortNum());
  return out;
}

using PortList = std::vector<std::pair<int, int>>;

TEST_F(InterconnectTest, WiresListsAndNeighbourhoods) {
  FuDescription* u0 = unit();
  FuDescription* u1 = unit();
  FuDescription* u2 = unit();
  SiDescription* s0 = factory->createFeedthroughDescription(8, false);
  SiDescription* s1 = factory->createRegisterDescription(8, 2);
  SiDescription* s2 = factory->createFeedthroughDescription(8, false);
  SiDescription* s3 = factory->createFeedthroughDescription(8, false);
  // The same wire twice leaves one entry in each list.
  net.addInterconnectConnection(u0, 0, s1, 1);
  // Goes through the overload that takes port objects, so both ways of adding a wire must
  // recognise the same duplicate.
  net.addInterconnectConnection(FuPort(u0, 0), SiPort(s1, 1));
  EXPECT_EQ(ports(net.getDrivingPorts(s1, 1)), (PortList{{0, 0}}));
  EXPECT_EQ(ports(net.getDrivenPorts(u0, 0)), (PortList{{1, 1}}));
  EXPECT_EQ(net.getImpl().fuToSiWires().size(), 1u);
  // Drivers in addition order, not identifier order.
  net.addInterconnectConnection(s3, 0, u2, 1);
  net.addInterconnectConnection(SiPort(s1, 0), FuPort(u2, 1));
  EXPECT_EQ(ports(net.getDrivingPorts(u2, 1)), (PortList{{3, 0}, {1, 0}}));
  // Ports never wired answer empty lists.
  EXPECT_TRUE(net.getDrivingPorts(u1, 0).empty());
  EXPECT_TRUE(net.getDrivingPorts(s0, 0).empty());
  EXPECT_TRUE(net.getDrivenPorts(u1, 1).empty());
  EXPECT_TRUE(net.getDrivenPorts(s2, 0).empty());
  // Neighbourhoods, each component once, by identifier.
  net.addInterconnectConnection(s3, 0, u0, 0);
  net.addInterconnectConnection(s1, 0, u0, 1);
  // s3 now reaches u0 through inputs 0 and 1, and was wired before s1. The expected {1, 3}
  // therefore needs both the merging of ports and the sorting by identifier.
  net.addInterconnectConnection(s3, 0, u0, 1);
  EXPECT_EQ(ids(net.getDrivingStorageImplementations(u0)), (std::vector<int>{1, 3}));
  EXPECT_EQ(ids(net.getDrivenFunctionalUnits(s3)), (std::vector<int>{0, 2}));
  // u2 is wired to s1 before u0 is, and u0 drives inputs 1 and 2 of s1. The answer must still be
  // {0, 2}, with u0 listed once.
  net.addInterconnectConnection(u2, 1, s1, 2);
  net.addInterconnectConnection(u0, 1, s1, 2);
  EXPECT_EQ(ids(net.getDrivingFunctionalUnits(s1)), (std::vector<int>{0, 2}));
  net.addInterconnectConnection(u0, 1, s2, 0);
  EXPECT_EQ(ids(net.getDrivenStorageImplementations(u0)), (std::vector<int>{1, 2}));
}

TEST_F(InterconnectTest, ReplacingDriversKeepsTheOrderOfKeptLoads) {
  FuDescription* u = unit();
  FuDescription* v = unit();
  SiDescription* a = factory->createFeedthroughDescription(8, false);
  SiDescription* b = factory->createFeedthroughDescription(8, false);
  SiDescription* c = factory->createFeedthroughDescription(8, false);
  net.addInterconnectConnection(a, 0, u, 0);
  net.addInterconnectConnection(b, 0, u, 0);
  net.addInterconnectConnection(b, 0, v, 0);
  net.addInterconnectConnection(c, 0, v, 1);
  // The old drivers of u's input 0 are a and b, the new ones b and c. So a's wire goes, b's stays
  // and c's is new. Taking all wires out and adding them again would move u behind v in b's load
  // list, giving {1, 0}, {0, 0} instead of the order expected below.
  net.setDrivingPorts(u, 0, {SiPort(b, 0), SiPort(c, 0)});
  EXPECT_EQ(ports(net.getDrivingPorts(u, 0)), (PortList{{1, 0}, {2, 0}}));
  EXPECT_TRUE(net.getDrivenPorts(a, 0).empty());
  EXPECT_EQ(ports(net.getDrivenPorts(b, 0)), (PortList{{0, 0}, {1, 0}}));  // kept in place
  EXPECT_EQ(ports(net.getDrivenPorts(c, 0)), (PortList{{1, 1}, {0, 0}}));  // appended
  // The wire sets are kept beside the per-port lists, so a replacement has to update both.
  EXPECT_EQ(net.getImpl().siToFuWires().count({SiPort(a, 0), FuPort(u, 0)}), 0u);
  EXPECT_EQ(net.getImpl().siToFuWires().count({SiPort(c, 0), FuPort(u, 0)}), 1u);
  // A driver listed twice is refused.
  EXPECT_RESTRICTION(net.setDrivingPorts(u, 0, {SiPort(b, 0), SiPort(b, 0)}), "driversAreDistinct(drivers)");
}

TEST_F(InterconnectTest, RemovalAndRoms) {
  FuDescription* u = unit();
  FuDescription* w = unit();
  SiDescription* s = factory->createRegisterDescription(8, 2);
  const RomDescription rom(4, 1, RomDescription::DEFAULT_ZERO), other(4, 2, RomDescription::DEFAULT_ZERO);
  net.addInterconnectConnection(u, 0, s, 1);
  net.addInterconnectConnection(w, 0, s, 2);
  net.addInterconnectConnection(s, 0, u, 1);
  net.addInterconnectConnection(s, 0, w, 0);
  net.setRomDescription(u, 1, &rom);
  net.setRomDescription(SiPort(s, 0), &rom);
  EXPECT_TRUE(net.isRomAttached(&rom));
  // Drops the wires at both the inputs and the outputs of u. The wires between w and s share the
  // component s with them and must survive, as the next checks show.
  net.removeFromInterconnect(u);
  EXPECT_TRUE(net.getDrivingPorts(s, 1).empty());
  EXPECT_EQ(ports(net.getDrivingPorts(s, 2)), (PortList{{1, 0}}));
  EXPECT_EQ(ports(net.getDrivenPorts(s, 0)), (PortList{{1, 0}}));
  EXPECT_EQ(net.getDrivingRom(u, 1), &rom);  // ROMs stay attached
  // Setting a ROM on a port that already has one replaces it. From here on, only the storage port
  // still refers to rom.
  net.setRomDescription(FuPort(u, 1), &other);
  EXPECT_EQ(net.getDrivingRom(FuPort(u, 1)), &other);
  net.clearRomDescription(u, 1);
  net.clearRomDescription(u, 1);  // clearing again is no error
  // Asking for the ROM of a port that has none is refused, unlike the wire queries, which answer
  // an unwired port with an empty list.
  EXPECT_RESTRICTION(net.getDrivingRom(u, 1), "it != m_fuInputSelectRomMap.end()");
  // Only w's two wires are left, one in each direction, so removing s must empty both wire sets.
  net.removeFromInterconnect(s);
  EXPECT_TRUE(net.getDrivingPorts(w, 0).empty());
  EXPECT_TRUE(net.getDrivenPorts(w, 0).empty());
  EXPECT_TRUE(net.getImpl().fuToSiWires().empty());
  EXPECT_TRUE(net.getImpl().siToFuWires().empty());
  EXPECT_EQ(net.getDrivingRom(s, 0), &rom);
  net.clearRomDescription(SiPort(s, 0));
  // The unit port gave up this ROM when other replaced it, and the storage port has just been
  // cleared, so no port refers to it any more.
  EXPECT_FALSE(net.isRomAttached(&rom));
  EXPECT_RESTRICTION(net.getDrivingRom(s, 0), "it != m_siInputSelectRomMap.end()");
}

// ---------------------------------------------------------------- differential test

// Components are named by their index in the test's arrays, ports by
// (component, port).
using P = std::pair<int, int>;

// Every wire in a list in creation order; a unit input's driver order is
// the explicit list the last replacement gave, extended by later additions.
struct BruteForceInterconnect {
  // A directed wire. Its ends don't record whether they are units or storage; the vector that
  // holds the wire decides that.
  struct Wire {
    P from, to;
    bool operator==(const Wire& o) const { return from == o.from && to == o.to; }
  };
  // Neither vector ever holds the same wire twice. Their order is what the load lists, and the
  // driver lists of storage inputs, are read from.
  std::vector<Wire> fuToSi, siToFu;
  // Kept apart from siToFu because a replacement can reorder the drivers of an input while the
  // kept wires stay where they are. If siToFu holds b->u, a->u and the new list is {a, b}, the
  // drivers read a, b but siToFu is unchanged. For each unit input, both must name the same set of
  // drivers.
  std::map<P, std::vector<P>> fuInputOrder;
  std::map<P, int> fuRoms, siRoms;  // port -> ROM index

  void addFuToSi(P u, P s) {
    if (std::find(fuToSi.begin(), fuToSi.end(), Wire{u, s}) == fuToSi.end()) fuToSi.push_back({u, s});
  }
  void addSiToFu(P s, P u) {
    // A repeated wire returns before either container changes, so it moves neither in the load
    // list of its source nor in the driver order of its target.
    if (std::find(siToFu.begin(), siToFu.end(), Wire{s, u}) != siToFu.end()) return;
    siToFu.push_back({s, u});
    fuInputOrder[u].push_back(s);
  }
  // Replaces the drivers of one unit input. The list must hold no duplicates, since fuInputOrder
  // takes it as it stands while siToFu would get the wire once. An empty list disconnects the
  // input.
  void setDrivers(P u, const std::vector<P>& list) {
    std::vector<Wire> kept;
    // Keeps, in place, the wires to other inputs and those whose source is still listed. With
    // 1->u, 2->u, 2->v and the new list {3, 2}, this leaves 2->u, 2->v; the next loop appends
    // 3->u, and the driver order becomes 3, 2.
    for (const Wire& w : siToFu)
      if (w.to != u || std::find(list.begin(), list.end(), w.from) != list.end()) kept.push_back(w);
    for (const P& s : list)
      if (std::find(kept.begin(), kept.end(), Wire{s, u}) == kept.end()) kept.push_back({s, u});
    siToFu = kept;
    fuInputOrder[u] = list;
  }
  // Drops the wires at the unit's ports together with the driver order of its inputs, which
  // fuDrivers would otherwise go on reporting. The ROM maps are left alone, because removal from
  // the interconnect keeps ROMs attached.
  void removeUnit(int unit, int inputs, int outputs) {
    std::erase_if(fuToSi, [&](const Wire& w) { return w.from.first == unit && w.from.second < outputs; });
    std::erase_if(siToFu, [&](const Wire& w) { return w.to.first == unit && w.to.second < inputs; });
    for (int i = 0; i < inputs; ++i) fuInputOrder.erase({unit, i});
  }
  void removeStorage(int storage, int inputs, int outputs) {
    std::erase_if(fuToSi, [&](const Wire& w) { return w.to.first == storage && w.to.second < inputs; });
    std::erase_if(siToFu, [&](const Wire& w) { return w.from.first == storage && w.from.second < outputs; });
    // A storage output can be named in the driver order of any unit input, so every list has to be
    // filtered. The drivers that remain keep their relative order.
    for (auto& [u, list] : fuInputOrder)
      std::erase_if(list, [&](const P& s) { return s.first == storage && s.second < outputs; });
  }
  std::vector<P> siDrivers(P s) const {
    std::vector<P> out;
    for (const Wire& w : fuToSi)
      if (w.to == s) out.push_back(w.from);
    return out;
  }
  std::vector<P> fuLoads(P u) const {
    std::vector<P> out;
    for (const Wire& w : fuToSi)
      if (w.from == u) out.push_back(w.to);
    return out;
  }
  std::vector<P> siLoads(P s) const {
    std::vector<P> out;
    for (const Wire& w : siToFu)
      if (w.from == s) out.push_back(w.to);
    return out;
  }
  // An input without an entry and one whose entry is an empty list both answer an empty list, so
  // it makes no difference whether a removal erases the entry or only empties it.
  std::vector<P> fuDrivers(P u) const {
    auto it = fuInputOrder.find(u);
    return it == fuInputOrder.end() ? std::vector<P>{} : it->second;
  }
};

class InterconnectDifferentialTest : public InterconnectTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(InterconnectDifferentialTest, AgreesWithTheBruteForceModelAtEveryStep) {
  // Units get 2 inputs and 2 outputs; storage: a register with two data
  // inputs, a dual memory, a feedthrough and a delay chain with three taps.
  std::vector<const FuDescription*> units;
  // The units get identifiers 0 to 3, equal to their index here. The comparisons rely on this,
  // since the model works with indices and the interconnect reports identifiers.
  for (int k = 0; k < 4; ++k) units.push_back(unit(2, 2));
  std::vector<const SiDescription*> storage = {factory->createRegisterDescription(8, 2),
                                               factory->createDualMemDescription(8, 4),
                                               factory->createFeedthroughDescription(8, false)};
  DelayChainDescription* chain = factory->createDelayChainDescription(8);
  // The taps are added before the first step, so the port counts that the loop reads stay fixed
  // for the whole run.
  for (int tap : {1, 4, 6}) chain->addTap(tap);
  storage.push_back(chain);
  // The factory numbers the storage 0..3, like their indices here.
  const std::vector<RomDescription> roms(3, RomDescription(4, 1, RomDescription::DEFAULT_DONT_CARE));
  BruteForceInterconnect model;
  // The seed fixes the sequence of numbers from the generator, so a failure can be repeated with
  // the same build. std::shuffle may use those numbers differently in another standard library, so
  // a seed need not give the same run everywhere.
  std::mt19937 rng(GetParam());
  // Gives a number from 0 to n - 1. n must be positive, so each storage component used here needs
  // at least one input and one output.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto siPort = [&](P p) { return SiPort(storage[p.first], p.second); };
  auto fuPort = [&](P p) { return FuPort(units[p.first], p.second); };
  auto list = [&](const auto& real) {
    std::vector<P> out;
    for (const auto& port : real) out.emplace_back(port.getDescription()->getIdentifier(), port.getPortNum());
    return out;
  };

  // The state carries over from step to step and is compared in full after each one, so the first
  // mismatch points at the operation that caused it.
  for (int step = 0; step < 400; ++step) {
    const int u = pick(4), s = pick(4);
    const P uIn(u, pick(2)), uOut(u, pick(2));
    // The ports are drawn before the operation is chosen, whether it uses them or not. Adding,
    // removing or reordering a draw changes the rest of the run for every seed.
    const P sIn(s, pick(storage[s]->numInputs())), sOut(s, pick(storage[s]->numOutputs()));
    // The number of case labels sets the weights: out of 12, three each for adding a wire in
    // either direction, two for replacing drivers, one for removal, two for setting a ROM and one,
    // the default, for clearing one.
    switch (pick(12)) {
    case 0:
    case 1:
    case 2:
      net.addInterconnectConnection(fuPort(uOut), siPort(sIn));
      model.addFuToSi(uOut, sIn);
      break;
    case 3:
    case 4:
    case 5:
      // Uses the overload with separate component and port arguments, while the cases above pass
      // port objects, so both forms are exercised.
      net.addInterconnectConnection(storage[sOut.first], sOut.second, units[uIn.first], uIn.second);
      model.addSiToFu(sOut, uIn);
      break;
    case 6:
    case 7: {
      // A random selection of distinct storage outputs in random order.
      std::vector<P> all;
      for (int t = 0; t < 4; ++t)
        for (int o = 0; o < storage[t]->numOutputs(); ++o) all.emplace_back(t, o);
      std::shuffle(all.begin(), all.end(), rng);
      // Keeps 0 to 3 entries. Four storage components with at least one output each give at least
      // four candidates, so this only shortens the list and never pads it with made-up ports. Zero
      // entries exercise the replacement that disconnects the input.
      all.resize(static_cast<std::size_t>(pick(4)));
      FuStorageInterconnect::SiPortList drivers;
      for (const P& p : all) drivers.push_back(siPort(p));
      net.setDrivingPorts(units[uIn.first], uIn.second, drivers);
      model.setDrivers(uIn, all);
      break;
    }
    case 8:
      // One removal in three takes out a unit, the other two a storage component.
      if (pick(3) == 0) {
        net.removeFromInterconnect(units[u]);
        model.removeUnit(u, 2, 2);
      } else {
        net.removeFromInterconnect(storage[s]);
        model.removeStorage(s, storage[s]->numInputs(), storage[s]->numOutputs());
      }
      break;
    case 9:
    case 10: {
      const int r = pick(3);
      if (pick(2)) {
        net.setRomDescription(fuPort(uIn), &roms[r]);
        model.fuRoms[uIn] = r;
      } else {
        net.setRomDescription(siPort(sIn), &roms[r]);
        model.siRoms[sIn] = r;
      }
      break;
    }
    default:
      if (pick(2)) {
        // The chosen port often has no ROM. Clearing must then do nothing, just like erasing a
        // missing key from the model's map.
        net.clearRomDescription(fuPort(uIn));
        model.fuRoms.erase(uIn);
      } else {
        net.clearRomDescription(storage[sIn.first], sIn.second);
        model.siRoms.erase(sIn);
      }
    }

    SCOPED_TRACE("step " + std::to_string(step));
    // Every wire has exactly one end at a unit, so walking the unit ports below collects all wires
    // of the model.
    std::set<std::pair<P, P>> fuToSiWires, siToFuWires;
    for (int k = 0; k < 4; ++k)
      for (int p = 0; p < 2; ++p) {
        // A failed ASSERT leaves the test body, so later steps don't repeat the same mismatch.
        ASSERT_EQ(list(net.getDrivingPorts(units[k], p)), model.fuDrivers({k, p}));
        ASSERT_EQ(list(net.getDrivenPorts(units[k], p)), model.fuLoads({k, p}));
        // Each wire appears once in both of its lists.
        for (const P& d : model.fuDrivers({k, p})) {
          // fuDrivers reads fuInputOrder while siLoads reads siToFu, so this also shows that the
          // model's two records of the same wires still agree.
          const auto loads = model.siLoads(d);
          ASSERT_EQ(std::count(loads.begin(), loads.end(), P(k, p)), 1);
          siToFuWires.emplace(d, P(k, p));
        }
        for (const P& l : model.fuLoads({k, p})) {
          const auto drivers = model.siDrivers(l);
          ASSERT_EQ(std::count(drivers.begin(), drivers.end(), P(k, p)), 1);
          fuToSiWires.emplace(P(k, p), l);
        }
      }
    for (int t = 0; t < 4; ++t) {
      for (int i = 0; i < storage[t]->numInputs(); ++i)
        ASSERT_EQ(list(net.getDrivingPorts(SiPort(storage[t], i))), model.siDrivers({t, i}));
      for (int o = 0; o < storage[t]->numOutputs(); ++o)
        ASSERT_EQ(list(net.getDrivenPorts(SiPort(storage[t], o))), model.siLoads({t, o}));
    }
    // The wires are translated into index pairs, so the comparison doesn't depend on how the
    // interconnect orders its own sets.
    std::set<std::pair<P, P>> realFuToSi, realSiToFu;
    for (const auto& [a, b] : net.getImpl().fuToSiWires())
      realFuToSi.emplace(P(a.getDescription()->getIdentifier(), a.getPortNum()),
                         P(b.getDescription()->getIdentifier(), b.getPortNum()));
    for (const auto& [a, b] : net.getImpl().siToFuWires())
      realSiToFu.emplace(P(a.getDescription()->getIdentifier(), a.getPortNum()),
                         P(b.getDescription()->getIdentifier(), b.getPortNum()));
    ASSERT_EQ(realFuToSi, fuToSiWires);
    ASSERT_EQ(realSiToFu, siToFuWires);
    // The distance from the start of roms gives back the index that the model stored. This holds
    // only because every ROM attached in this test is an element of that vector.
    std::map<P, int> realFuRoms, realSiRoms;
    for (const auto& [port, rom] : net.getImpl().fuInputSelectRoms())
      realFuRoms[P(port.getDescription()->getIdentifier(), port.getPortNum())] = static_cast<int>(rom - roms.data());
    for (const auto& [port, rom] : net.getImpl().siInputSelectRoms())
      realSiRoms[P(port.getDescription()->getIdentifier(), port.getPortNum())] = static_cast<int>(rom - roms.data());
    // Comparing whole maps also catches an attachment that should be gone, or one lost when its
    // component was removed.
    ASSERT_EQ(realFuRoms, model.fuRoms);
    ASSERT_EQ(realSiRoms, model.siRoms);
    // Neighbourhoods: every component once, ascending.
    for (int k = 0; k < 4; ++k) {
      // A std::set drops repeats and sorts ascending, which is just the form the neighbourhood
      // queries must return.
      std::set<int> driving, driven;
      for (int p = 0; p < 2; ++p) {
        for (const P& d : model.fuDrivers({k, p})) driving.insert(d.first);
        for (const P& l : model.fuLoads({k, p})) driven.insert(l.first);
      }
      ASSERT_EQ(ids(net.getDrivingStorageImplementations(units[k])), std::vector<int>(driving.begin(), driving.end()));
      ASSERT_EQ(ids(net.getDrivenStorageImplementations(units[k])), std::vector<int>(driven.begin(), driven.end()));
    }
    for (int t = 0; t < 4; ++t) {
      std::set<int> driving, driven;
      for (int i = 0; i < storage[t]->numInputs(); ++i)
        for (const P& d : model.siDrivers({t, i})) driving.insert(d.first);
      for (int o = 0; o < storage[t]->numOutputs(); ++o)
        for (const P& l : model.siLoads({t, o})) driven.insert(l.first);
      ASSERT_EQ(ids(net.getDrivingFunctionalUnits(storage[t])), std::vector<int>(driving.begin(), driving.end()));
      ASSERT_EQ(ids(net.getDrivenFunctionalUnits(storage[t])), std::vector<int>(driven.begin(), driven.end()));
    }
  }
}

// The upper bound is excluded, so this runs seeds 1 to 6, each with its own fixture and 400 steps.
INSTANTIATE_TEST_SUITE_P(Seeds, InterconnectDifferentialTest, ::testing::Range(1u, 7u));

// ---------------------------------------------------------------- machine description

class MachineDescriptionTest : public InterconnectTest {
protected:
  // Must be declared before md, which is initialised from it. Both then share one database, so a
  // component added through add shows up in md.
  boost::shared_ptr<MachineComponentDatabase> database = MachineComponentDatabase::createDatabase();
  MachineDescription md{database};

  // The static type of the argument selects the database list at compile time. Returning the same
  // pointer type lets a caller create, register and go on using a component in one expression.
  template <class T> T* add(T* component) {
    if constexpr (std::is_base_of_v<FuDescription, T>)
      database->addFunctionalUnit(component);
    else
      database->addStorageImplementation(component);
    return component;
  }
};

TEST_F(MachineDescriptionTest, CheckValid) {
  struct Case {
    const char* name;
    bool valid;
    // Builds on a source unit (no input, one output) writing a feedthrough
    // that feeds a sink unit (one input, no output).
    std::function<void(MachineDescription&, FuDescription*, SiDescription*, FuDescription*)> edit;
  };
  const std::vector<Case> cases = {
      {"the source-feedthrough-sink machine", true, [](auto&, auto*, auto*, auto*) {}},
      {"a unit input without driver", false,
       [this](MachineDescription&, FuDescription*, SiDescription*, FuDescription*) {
         add(unit(1, 0));
       }},
      {"outputs that drive nothing", true,
       [this](MachineDescription& m, FuDescription*, SiDescription* f, FuDescription*) {
         FuDescription* idle = add(unit(1, 2));
         m.interconnect.addInterconnectConnection(f, 0, idle, 0);
         add(factory->createDelayChainDescription(8))->addTap(2);
         // The chain was created and registered last, so it is the last entry of the storage list.
         // Its own tap and output 0 of the idle unit stay unread, which the check accepts.
         m.interconnect.addInterconnectConnection(idle, 1, m.getAllSiDescriptions().back(), 0);
       }},
      {"dual memory controls without driver", true,
       [this](MachineDescription& m, FuDescription* source, SiDescription*, FuDescription*) {
         SiDescription* mem = add(factory->createDualMemDescription(8, 4));
         // Together with the next case this isolates input 0: the wire to it is the only
         // difference, and it alone decides whether the machine is valid.
         m.interconnect.addInterconnectConnection(source, 0, mem, 0);
       }},
      {"a dual memory data input without driver", false,
       [this](MachineDescription&, FuDescription*, SiDescription*, FuDescription*) {
         add(factory->createDualMemDescription(8, 4));
       }},
      {"a register data input without driver", false,
       [this](MachineDescription& m, FuDescription* source, SiDescription*, FuDescription*) {
         SiDescription* reg = add(factory->createRegisterDescription(8, 2));
         // One wire can't serve two data inputs, so at least one of them stays without a driver.
         m.interconnect.addInterconnectConnection(source, 0, reg, 1);
       }},
      {"a removed unit still driving storage", false,
       [](MachineDescription& m, FuDescription* source, SiDescription*, FuDescription*) {
         // Removing the unit from the machine leaves its wires in the interconnect, so the
         // feedthrough is now driven by a unit that the database no longer knows.
         m.removeFuDescription(source);
       }},
      {"a removed unit still reading storage", false,
       [](MachineDescription& m, FuDescription*, SiDescription*, FuDescription* sink) {
         m.removeFuDescription(sink);
       }},
      {"a removed unit taken out of the interconnect", true,
       [](MachineDescription& m, FuDescription*, SiDescription*, FuDescription* sink) {
         // With the wire gone as well, the feedthrough merely drives nothing, which is allowed.
         m.interconnect.removeFromInterconnect(sink);
         m.removeFuDescription(sink);
       }},
      {"a constant-ROM unit's address input, which the counter drives", true,
       [this](MachineDescription& m, FuDescription*, SiDescription* f, FuDescription*) {
         // Static because the unit keeps a pointer to the ROM and the check runs after this
         // function has returned.
         static const RomDescription rom(4, 8, RomDescription::DEFAULT_DONT_CARE);
         FuDescription* lut = add(factory->createConstRomFuDescription(opType("lutBlock", 1, 1), &rom));
         // Only the output of the unit is wired. Its input has no driver in the interconnect,
         // which would make an ordinary unit invalid.
         m.interconnect.addInterconnectConnection(lut, 0, f, 0);
       }},
      {"storage outside the database", false,
       [this](MachineDescription& m, FuDescription* source, SiDescription*, FuDescription*) {
         // The factory creates the component but nothing registers it, so the wire ends at storage
         // the database doesn't know.
         m.interconnect.addInterconnectConnection(source, 0, factory->createFeedthroughDescription(8, false), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto db = MachineComponentDatabase::createDatabase();
    // Puts a new database into the fixture member that add uses, so each case builds on its own
    // machine. m has to be created after the swap to share that database. md keeps its share of
    // the first one, which therefore stays empty for the last check of this test.
    std::swap(database, db);
    MachineDescription m(database);
    FuDescription* source = add(unit(0, 1));
    SiDescription* feed = add(factory->createFeedthroughDescription(8, false));
    FuDescription* sink = add(unit(1, 0));
    m.interconnect.addInterconnectConnection(source, 0, feed, 0);
    m.interconnect.addInterconnectConnection(feed, 0, sink, 0);
    c.edit(m, source, feed, sink);
    EXPECT_EQ(m.checkValid(), c.valid);
    // The check changes nothing.
    EXPECT_EQ(m.checkValid(), c.valid);
  }
  EXPECT_TRUE(md.checkValid());  // the empty machine
}

TEST_F(MachineDescriptionTest, UnitListsAndRemoval) {
  FuDescription* constant = factory->createFuDescription(opType("constBlock", 0, 1));
  FuDescription* adder = factory->createFuDescription(opType("addBlock", 2, 1));
  FuDescription* reg = factory->createFuDescription(opType("MDMMregisterBlock", 0, 1));
  FuDescription* mult = factory->createFuDescription(opType("multBlock", 2, 1));
  // Registered in a different order from their creation, so the expected lists show that the
  // result follows the identifiers and not the order of registration.
  for (FuDescription* u : {mult, reg, constant, adder}) add(u);
  SiDescription* feed = add(factory->createFeedthroughDescription(8, false));
  EXPECT_EQ(md.getAllFuDescriptions(), (std::vector<const FuDescription*>{constant, adder, reg, mult}));
  EXPECT_EQ(md.getAllSiDescriptions(), (std::vector<const SiDescription*>{feed}));
  // The scheduled and the non-scheduled list split the units between them: each unit is in exactly
  // one, again ordered by identifier.
  EXPECT_EQ(md.getScheduledFuDescriptions(), (std::vector<const FuDescription*>{adder, mult}));
  EXPECT_EQ(md.getNonScheduledFuDescriptions(), (std::vector<const FuDescription*>{constant, reg}));
  EXPECT_EQ(md.modulo, 0);
  EXPECT_FALSE(md.hasReadySignal);
  md.removeFuDescription(adder);
  md.removeFuDescription(adder);  // the second call is ignored
  EXPECT_EQ(md.getAllFuDescriptions(), (std::vector<const FuDescription*>{constant, reg, mult}));
  // The removal reaches the shared database itself and not just a list inside md.
  EXPECT_FALSE(database->functionalUnitExists(adder));
  // A machine without a database stops at the first use of it.
  MachineDescription empty{boost::shared_ptr<MachineComponentDatabase>()};
  // The expected text is the assertion in Boost's shared_ptr for dereferencing a null pointer, so
  // the stop comes from there and not from a check of the machine's own.
  EXPECT_RESTRICTION(empty.getAllFuDescriptions(), "px != 0");
}

TEST_F(MachineDescriptionTest, OwnsItsRomsAndFreesEachOnce) {
  // Under the sanitizer build a second delete, or a ROM not deleted, fails
  // the test.
  auto* m = new MachineDescription(database);
  const RomDescription* shared = new RomDescription(4, 1, RomDescription::DEFAULT_ZERO);
  // The shared ROM is listed twice and must still be deleted once.
  m->romDescriptions = {shared, new RomDescription(2, 2, RomDescription::DEFAULT_DONT_CARE), shared};
  FuDescription* u = add(unit(1, 1));
  // Attaching the ROM to a port adds a further reference but no further owner.
  m->interconnect.setRomDescription(u, 0, shared);
  delete m;
  // m held a third share of the database until it was deleted, so a count of 2 shows that it let
  // go of its own share and no other.
  EXPECT_EQ(database.use_count(), 2);  // the test's and md's shares
}

} // namespace interconnect_tests
