// The storage under the netlist database: the name table (against
// std::unordered_map as the oracle), the arena (alignment, blocks larger than
// its block size, release), and the database's behaviour on nodes with more
// ports and parameters than fit its short lists (against std::map and
// insertion order as the oracles), also through a SimDB file.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "isolated_case.h"
#include "ketrel/kdb_arena.h"
#include "ketrel/kdb_name_table.h"
#include "ketrel/kdb_netlist.h"
#include "node_test_support.h"

using node_test::Messages;
using V = std::vector<std::string>;

namespace {

// Names that collide often in a small table: shared prefixes, the empty name,
// names that differ in one byte, and names with zero and high bytes.
std::vector<std::string> TrickyNames(std::mt19937_64& g, int count) {
    std::vector<std::string> names{"", "a", "b", "ab", "ba", std::string("a\0b", 3), std::string("a\0c", 3),
                                   "\xff", "\xff\xfe", "n1", "n10", "n100"};
    while (int(names.size()) < count) {
        std::string s = "p" + std::to_string(g() % 100000);
        if (g() % 4 == 0) s += std::string(size_t(g() % 40), char('a' + g() % 26));
        names.push_back(s);
    }
    return names;
}

TEST(NameTable, AgreesWithAnUnorderedMapOverRandomInsertsAndLookups) {
    ketrel_case::Isolated([&] {
        std::mt19937_64 g(2027);
        // The table keeps views: the texts live in this deque-like list.
        const std::vector<std::string> names = TrickyNames(g, 20000);
        KDB::NameTable<int32_t> table;
        std::unordered_map<std::string, int32_t> oracle;
        for (int step = 0; step < 60000; ++step) {
            const std::string& name = names[g() % names.size()];
            const int32_t value = int32_t(g() % 1000);
            switch (g() % 3) {
            case 0: {  // insert or keep
                auto [slot, added] = table.Insert(name, value);
                auto [kept, fresh] = oracle.try_emplace(name, value);
                ASSERT_EQ(added, fresh) << step;
                ASSERT_EQ(*slot, kept->second) << step;
                break;
            }
            case 1: {  // insert or overwrite
                auto [slot, added] = table.Insert(name, value);
                *slot = value;
                oracle[name] = value;
                break;
            }
            default: {
                const int32_t* found = table.Find(name);
                auto expected = oracle.find(name);
                ASSERT_EQ(found != nullptr, expected != oracle.end()) << step << " " << name;
                if (found) {
                    ASSERT_EQ(*found, expected->second) << step;
                }
            }
            }
            ASSERT_EQ(table.Size(), oracle.size());
        }
        // Every name, present or not, answers as the oracle does.
        for (const std::string& name : names) {
            const int32_t* found = table.Find(name);
            auto expected = oracle.find(name);
            ASSERT_EQ(found != nullptr, expected != oracle.end()) << name;
            if (found) {
                EXPECT_EQ(*found, expected->second);
            }
        }
        // A name equal in text but held elsewhere is found: lookups compare text.
        const std::string copy = std::string(names[7]);
        EXPECT_EQ(table.Find(copy) != nullptr, oracle.count(copy) == 1);
        table.Clear();
        EXPECT_EQ(table.Size(), 0u);
        EXPECT_EQ(table.Find("a"), nullptr);
        // Usable again after Clear, and after Reserve.
        table.Reserve(100);
        EXPECT_TRUE(table.Insert(names[1], 5).second);
        EXPECT_EQ(*table.Find("a"), 5);
    });
}

TEST(Arena, AlignedDisjointBlocksOfEverySizeAndRelease) {
    ketrel_case::Isolated([&] {
        KDB::Arena arena;
        std::mt19937_64 g(7);
        struct Piece {
            uint8_t* at;
            size_t size;
            uint8_t fill;
        };
        std::vector<Piece> pieces;
        // Small pieces of every alignment up to 64, and pieces larger than the
        // first block and than a 2 MB block.
        const size_t sizes[] = {1, 3, 8, 24, 100, 4000, 20000, 70000, 3u << 20};
        for (int round = 0; round < 3; ++round) {
            for (int k = 0; k < 2000; ++k) {
                const size_t align = size_t(1) << (g() % 7);
                const size_t size = k % 200 == 199 ? sizes[g() % 9] : 1 + g() % 200;
                auto* at = static_cast<uint8_t*>(arena.Allocate(size, align));
                ASSERT_NE(at, nullptr);
                ASSERT_EQ(reinterpret_cast<uintptr_t>(at) % align, 0u) << size << " " << align;
                const uint8_t fill = uint8_t(g());
                std::memset(at, fill, size);
                pieces.push_back(Piece{at, size, fill});
            }
            // Every piece still holds its own bytes: none overlaps another.
            for (const Piece& p : pieces)
                for (size_t i = 0; i < p.size; i += 1 + p.size / 16) ASSERT_EQ(p.at[i], p.fill);
            arena.Release();
            pieces.clear();
        }
    });
}

class LargeNodes : public node_test::NodeTest {
protected:
    // Saves the netlist to a temporary SimDB file, loads it into `loaded`
    // and removes the file.
    static void throughFile(KDB::Netlist& netlist, KDB::Netlist& loaded, const std::string& stem) {
        const std::string path = (std::filesystem::temp_directory_path() /
                                  (stem + std::to_string(::getpid()) + ".simdb"))
                                     .string();
        netlist.Save(path);
        loaded.Load(path, false, false);
        std::filesystem::remove(path);
    }
};

TEST_F(LargeNodes, ManyPortsStayInNameOrderAndAreFoundAndRefusedTwice) {
    ketrel_case::Isolated([&] {
        std::mt19937_64 g(11);
        for (int count : {1, 8, 9, 17, 300}) {
            KDB::Netlist netlist;
            KDB::Node* node = netlist.NewNode("big");
            std::map<std::string, int> oracle;  // byte-wise order, as the ports must be
            std::vector<std::string> names;
            while (int(names.size()) < count) {
                std::string name = "p" + std::to_string(g() % 1000);
                if (oracle.count(name)) continue;
                oracle[name] = int(g() % 2);
                names.push_back(name);
            }
            std::vector<KDB::Port*> made;
            for (const std::string& name : names) made.push_back(node->NewPort(name, oracle[name]));
            EXPECT_EQ(node->GetPortCount(), size_t(count));
            V order, expected;
            node->ForEachPort([&](KDB::Port& p) { order.push_back(p.GetName()); });
            for (const auto& [name, direction] : oracle) expected.push_back(name);
            EXPECT_EQ(order, expected) << count;
            for (size_t i = 0; i < names.size(); ++i) {
                ASSERT_EQ(node->FindPort(names[i]), made[i]) << count;
                EXPECT_EQ(made[i]->GetDirection(), oracle[names[i]]);
            }
            EXPECT_EQ(node->FindPort("p"), nullptr);
            EXPECT_EQ(node->FindPort("q"), nullptr);
            // A second port of a name answers the first, with the message, at
            // any size.
            EXPECT_EQ(node->NewPort(names.back(), 0), made.back());
            EXPECT_EQ(Messages(), V{"3:Encountered duplicate port name '" + names.back() +
                                    "' on node 'big'. Ports require unique names."});
            EXPECT_EQ(node->GetPortCount(), size_t(count));
        }
    });
}

TEST_F(LargeNodes, ManyParametersKeepTheirFirstOrderAndAreReplacedInPlace) {
    ketrel_case::Isolated([&] {
        for (int count : {8, 9, 40}) {
            KDB::Netlist netlist;
            KDB::Node* node = netlist.NewNode("n");
            V expected;
            for (int i = count - 1; i >= 0; --i) {
                const std::string name = "w" + std::to_string(i);
                node->SetParam(name, KDB::ParamValue(uint32_t(i)));
                expected.push_back(name + "=" + std::to_string(i));
            }
            const KDB::ParamEntry* before = node->FindParam("w0");
            ASSERT_NE(before, nullptr);
            node->SetParam("w0", KDB::ParamValue("text"));
            expected.back() = "w0=text";
            // The same entry, with the new value, in its first place.
            EXPECT_EQ(node->FindParam("w0"), before);
            EXPECT_EQ(before->value.text, "text");
            EXPECT_EQ(node->FindParam("missing"), nullptr);
            EXPECT_EQ(node->GetParamCount(), size_t(count));
            V order;
            node->ForEachParam([&](const KDB::ParamEntry& e) { order.push_back(e.name + "=" + e.value.ToString()); });
            EXPECT_EQ(order, expected) << count;
        }
    });
}

// Nodes with many ports (searched by text when a link is loaded) next to
// small ones (searched among their port records), a regular node named like a
// port, and links in both directions: the loaded netlist has the same links
// and fanouts.
TEST_F(LargeNodes, LinksOfLargeAndSmallNodesComeBackThroughTheFile) {
    ketrel_case::Isolated([&] {
        KDB::Netlist netlist;
        KDB::Node* wide = netlist.NewNode("wide");
        KDB::Node* small = netlist.NewNode("small");
        KDB::Node* named = netlist.NewNode("q7");  // a node named like a port of "wide"
        for (int i = 0; i < 30; ++i) {
            wide->NewPort("q" + std::to_string(i), 1)->width = 8;
            wide->NewPort("d" + std::to_string(i), 0)->width = 8;
        }
        small->NewPort("q", 1)->width = 8;
        auto* smallIn = static_cast<KDB::Input*>(small->NewPort("d", 0));
        smallIn->width = 8;
        named->NewPort("q7", 1)->width = 8;
        auto* namedIn = static_cast<KDB::Input*>(named->NewPort("d", 0));
        namedIn->width = 8;
        KDB::Port* in = netlist.NewTopOutput("x");
        in->width = 8;
        for (int i = 0; i < 30; ++i) {
            auto* d = static_cast<KDB::Input*>(wide->FindPort("d" + std::to_string(i)));
            d->NewSlice(0, 4, i % 2 ? small->FindPort("q") : wide->FindPort("q" + std::to_string(29 - i)), 4);
            d->NewSlice(4, 4, i % 3 ? in : named->FindPort("q7"), 0)->inverted = i % 5 == 0;
        }
        smallIn->NewSlice(0, 8, wide->FindPort("q7"), 0);
        namedIn->NewSlice(0, 8, wide->FindPort("q29"), 0);
        KDB::Netlist loaded;
        throughFile(netlist, loaded, "kdb_large_");
        EXPECT_TRUE(Messages().empty());
        auto describe = [](const KDB::Netlist& n) {
            V lines;
            auto node = [&lines](const KDB::Node& each) {
                each.ForEachPort([&](const KDB::Port& p) {
                    lines.push_back(each.GetName() + "." + p.GetName() + " w" + std::to_string(p.width) + " f" +
                                    std::to_string(p.fanout));
                    if (p.IsOutput()) return;
                    static_cast<const KDB::Input&>(p).ForEachLink([&](const KDB::Link& l) {
                        lines.push_back("  " + l.GetSource()->GetNode()->GetName() + "." + l.GetSource()->GetName() +
                                        " " + std::to_string(l.sourceLowBit) + " " + std::to_string(l.ownLowBit) + " " +
                                        std::to_string(l.width) + (l.inverted ? " inverted" : ""));
                    });
                });
            };
            n.ForEachNode(node);
            node(*n.GetTopNode());
            return lines;
        };
        EXPECT_EQ(describe(loaded), describe(netlist));
    });
}

// A text longer than the writer's one-megabyte buffer goes out in pieces and
// comes back whole, with the names around it.
TEST_F(LargeNodes, ATextLongerThanTheWriteBufferComesBackWhole) {
    ketrel_case::Isolated([&] {
        KDB::Netlist netlist;
        KDB::Node* node = netlist.NewNode("n");
        std::string text(3 * 1024 * 1024 + 3, ' ');
        std::mt19937_64 g(5);
        for (char& c : text) c = char('a' + g() % 26);
        node->SetParam("long", KDB::ParamValue(text.c_str()));
        node->SetParam("after", KDB::ParamValue(7u));
        node->NewPort("q", 1);
        KDB::Netlist loaded;
        throughFile(netlist, loaded, "kdb_long_");
        EXPECT_TRUE(Messages().empty());
        ASSERT_NE(loaded.FindNode("n"), nullptr);
        ASSERT_NE(loaded.FindNode("n")->FindParam("long"), nullptr);
        EXPECT_TRUE(loaded.FindNode("n")->FindParam("long")->value.text == text);
        ASSERT_NE(loaded.FindNode("n")->FindParam("after"), nullptr);
        EXPECT_EQ(loaded.FindNode("n")->FindParam("after")->value.number, 7u);
        EXPECT_NE(loaded.FindNode("n")->FindPort("q"), nullptr);
    });
}

} // namespace
