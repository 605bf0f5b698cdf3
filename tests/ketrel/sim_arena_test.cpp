// The memory of a simulated netlist: the manager's arena (alignment, chunks
// of their own for large requests, huge-page alignment of large chunks), the
// per-node arrays in the arena and on the heap, the allocator of the large
// tables, and nodes and ports of a manager living in its arena while nodes
// made elsewhere keep their ports on the heap.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "isolated_case.h"
#include "ketrel/kdb_large_alloc.h"
#include "ketrel/sim_arena.h"
#include "ketrel/sim_manager.h"
#include "test_nodes.h"

using namespace ketrel_test;

namespace {

bool AlignedTo(const void* p, size_t align) { return reinterpret_cast<uintptr_t>(p) % align == 0; }

TEST(NodeArena, HandsOutAlignedDisjointBlocksThatKeepTheirContents) {
    ketrel_case::Isolated([&] {
        Sim::NodeArena arena;
        struct Block {
            unsigned char* p;
            size_t bytes;
            unsigned char fill;
        };
        std::vector<Block> blocks;
        // Sizes and alignments mixed so that padding and chunk changes both occur.
        const size_t aligns[] = {1, 2, 4, 8, 16, 32, 64};
        for (int k = 0; k < 20000; ++k) {
            const size_t align = aligns[k % 7];
            const size_t bytes = 1 + size_t(k * 37 % 300);
            auto* p = static_cast<unsigned char*>(arena.Allocate(bytes, align));
            ASSERT_TRUE(AlignedTo(p, align)) << "block " << k;
            EXPECT_TRUE(arena.Owns(p));
            EXPECT_TRUE(arena.Owns(p + bytes - 1));
            std::memset(p, int(k & 0xFF), bytes);
            blocks.push_back(Block{p, bytes, static_cast<unsigned char>(k & 0xFF)});
        }
        // Every block still holds its own fill: none overlaps a later one.
        for (const Block& b : blocks)
            for (size_t i = 0; i < b.bytes; ++i) ASSERT_EQ(b.p[i], b.fill);
        EXPECT_GT(arena.ChunkCount(), 1u);
        int local = 0;
        EXPECT_FALSE(arena.Owns(&local));
    });
}

TEST(NodeArena, LargeRequestsGetChunksOfTheirOwnAlignedToHugePages) {
    ketrel_case::Isolated([&] {
        Sim::NodeArena arena;
        void* small = arena.Allocate(100, 8);
        // Larger than any chunk the arena would make next.
        const size_t big = Sim::NodeArena::kLargestChunk + 12345;
        auto* p = static_cast<unsigned char*>(arena.Allocate(big, 16));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(AlignedTo(p, KDB::kHugePageBytes));
        p[0] = 1;
        p[big - 1] = 2;
        EXPECT_EQ(p[0] + p[big - 1], 3);
        EXPECT_TRUE(arena.Owns(small));
        EXPECT_TRUE(arena.Owns(p + big - 1));
        EXPECT_EQ(arena.ChunkCount(), 2u);
        EXPECT_GE(arena.ReservedBytes(), Sim::NodeArena::kFirstChunk + big);
        // A request the system cannot meet is a bad_alloc, not a null block.
        EXPECT_THROW(arena.Allocate(size_t(1) << 62, 8), std::bad_alloc);
    });
}

TEST(ArenaArray, KeepsValuesInOrderWhileGrowingInTheArenaOrOnTheHeap) {
    ketrel_case::Isolated([&] {
        Sim::NodeArena arena;
        for (Sim::NodeArena* where : {&arena, static_cast<Sim::NodeArena*>(nullptr)}) {
            for (uint32_t count : {0u, 1u, 4u, 5u, 9u, 1000u}) {
                Sim::ArenaArray<uint64_t> values;
                for (uint32_t k = 0; k < count; ++k) values.push_back(uint64_t(k) * 0x9E3779B97F4A7C15ull, where);
                ASSERT_EQ(values.size(), count);
                EXPECT_EQ(values.empty(), count == 0);
                uint32_t k = 0;
                for (uint64_t v : values) EXPECT_EQ(v, uint64_t(k++) * 0x9E3779B97F4A7C15ull);
                if (count) {
                    EXPECT_EQ(values.back(), uint64_t(count - 1) * 0x9E3779B97F4A7C15ull);
                    EXPECT_EQ(arena.Owns(values.data()), where != nullptr) << count;
                }
                values.reserve(count + 100, where);
                ASSERT_EQ(values.size(), count);
                if (count) {
                    EXPECT_EQ(values[count / 2], uint64_t(count / 2) * 0x9E3779B97F4A7C15ull);
                }
                values.clear();
                EXPECT_TRUE(values.empty());
            }
        }
    });
}

TEST(LargeAllocator, MapsLargeBlocksOnHugePageBoundariesAndKeepsSmallOnesOnTheHeap) {
    ketrel_case::Isolated([&] {
        std::vector<uint64_t, KDB::LargeAllocator<uint64_t>> values;
        for (uint64_t k = 0; k < (uint64_t(3) << 20); ++k) values.push_back(k * 3 + 1);
        EXPECT_TRUE(AlignedTo(values.data(), KDB::kHugePageBytes));
        for (uint64_t k = 0; k < values.size(); k += 4099) ASSERT_EQ(values[k], k * 3 + 1);
        values.resize(10);
        values.shrink_to_fit();
        EXPECT_EQ(values.capacity(), 10u);
        EXPECT_EQ(values[9], 28u);
    });
}

TEST(ManagerArena, NodesAndTheirPortsLiveInTheManagersArena) {
    ketrel_case::Isolated([&] {
        Sim::Manager m("design");
        Nand* g = m.NewNode<Nand>("g", ParamSource());
        WideXor* x = CreateWithWidth<WideXor>(m, "x", 40);
        EXPECT_TRUE(m.Arena().Owns(g));
        EXPECT_TRUE(m.Arena().Owns(x));
        for (Sim::Node_Base* node : {static_cast<Sim::Node_Base*>(g), static_cast<Sim::Node_Base*>(x)}) {
            ASSERT_FALSE(node->portsByName.empty());
            for (auto [name, port] : node->portsByName)
                EXPECT_TRUE(m.Arena().Owns(port)) << node->GetName() << "." << name;
        }
        // A node made outside a manager keeps its ports on the heap and frees
        // them itself.
        auto loose = std::make_unique<Nand>();
        loose->Init("loose", ParamSource(), 1);
        ASSERT_FALSE(loose->portsByName.empty());
        for (auto [name, port] : loose->portsByName) EXPECT_FALSE(m.Arena().Owns(port)) << name;
    });
}

TEST(ManagerArena, ManyLongNamesStayFoundAndAReplacedNodeStaysReadable) {
    ketrel_case::Isolated([&] {
        Sim::MessageList::Instance().Clear();
        Sim::Manager m("design");
        std::vector<Nand*> made;
        for (int k = 0; k < 3000; ++k)
            made.push_back(m.NewNode<Nand>("a rather long node name number " + std::to_string(k), ParamSource()));
        for (int k = 0; k < 3000; k += 7) {
            const std::string name = "a rather long node name number " + std::to_string(k);
            ASSERT_EQ(m.FindNode(name), made[size_t(k)]) << name;
            ASSERT_EQ(m.FindNode(name)->GetName(), name);
        }
        // A second node under a name in use takes it; the first stays readable
        // (other nodes may still read its ports) until the manager goes.
        Nand* first = made[5];
        Nand* second = m.NewNode<Nand>(first->GetName(), ParamSource());
        EXPECT_EQ(m.FindNode(first->GetName()), second);
        EXPECT_EQ(m.RetiredCount(), 1u);
        EXPECT_EQ(first->GetName(), second->GetName());
        EXPECT_NE(first->GetPort("y"), nullptr);
        EXPECT_FALSE(Sim::MessageList::Instance().TakeFrom(Sim::kFatal).empty());
        Sim::MessageList::Instance().Clear();
    });
}

} // namespace
