/*
 * Gives the tests three things: the golden table parsed from its tab-separated file, nodes built
 * through the catalogue makers, and the journal a node's model keeps in its own library. The table
 * is parsed on first use and then shared, and the row filters hand out pointers into it. The
 * fixture sets the model-library directory before a test and clears it afterwards, so nodes are
 * made in between.
 */
#include "library_test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ostrel_test_paths.h"
#include "vexl_test_support.h"

namespace library_test {

namespace fs = std::filesystem;

std::string VexlBin() { return ostrel_test::buildDir() + "/vexl/bin64"; }

std::vector<std::string> Journal(Sim::Node_VEXL& node) {
    std::vector<std::string> lines;
    DynamicLibrary* library = node.GetModelLibrary();
    // A node without a loaded library or model, or a library that does not export the journal
    // function, yields an empty list rather than a failure.
    if (!library || !node.GetModel()) return lines;
    auto journal = reinterpret_cast<const char* (*)(void*)>(library->getSymbolAddress("vexl_journal"));
    if (!journal) return lines;
    std::istringstream in(journal(node.GetModel()));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> JournalSince(Sim::Node_VEXL& node, size_t from) {
    std::vector<std::string> all = Journal(node);
    // The range check keeps the start iterator inside the vector. With 5 lines, from = 3 returns
    // the last two and from = 5 returns none.
    return from >= all.size() ? std::vector<std::string>{} : std::vector<std::string>(all.begin() + long(from), all.end());
}

std::vector<std::string> Lines(const std::vector<std::string>& journal, const std::string& prefix) {
    std::vector<std::string> picked;
    for (const std::string& line : journal)
        if (line.rfind(prefix, 0) == 0) picked.push_back(line);
    return picked;
}

std::vector<std::string> Problems() {
    std::vector<std::string> out;
    // Only the first character is compared, which relies on one-digit levels: "3:text" is kept and
    // "1:text" is dropped.
    for (const std::string& m : node_test::Messages())
        if (m[0] >= '2') out.push_back(m);
    return out;
}

namespace {

// Empty fields in the middle are kept, but one after a final separator is not: "a,,b" gives three
// parts and "a," gives one. A table row therefore needs text in its last column to reach the
// expected count.
std::vector<std::string> Split(const std::string& line, char by) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, by)) parts.push_back(part);
    return parts;
}

std::set<std::string> ClassSet(const std::string& field) {
    std::vector<std::string> parts = Split(field, ',');
    return std::set<std::string>(parts.begin(), parts.end());
}

std::string Unquote(const std::string& field) {
    EXPECT_TRUE(field.size() >= 2 && field.front() == '"' && field.back() == '"') << field;
    return field.size() >= 2 ? field.substr(1, field.size() - 2) : field;
}

GoldenTable ReadGolden() {
    GoldenTable t;
    std::ifstream in(ostrel_test::sourceDir() + "/ketrel/src/ketrel/library_modules.tsv");
    EXPECT_TRUE(in.good()) << "library_modules.tsv not found";
    std::string line, section;
    bool header = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[') {
            // Strips the brackets, so "[ports]" becomes "ports". The next line that is neither
            // blank nor a comment holds the column titles and is skipped.
            section = line.substr(1, line.size() - 2);
            header = true;
            continue;
        }
        if (header) {
            header = false;
            continue;
        }
        const std::vector<std::string> f = Split(line, '\t');
        if (section == "modules" && f.size() == 2) {
            t.classes.push_back(f[0]);
            t.modelLibrary[f[0]] = f[1];
        } else if (section == "parameters" && f.size() == 8) {
            GoldenParam p;
            p.classes = ClassSet(f[0]);
            p.name = f[1];
            p.isInteger = f[2] == "integer";
            // std::stoul throws on text that is not a number, so this column needs one even for
            // text parameters.
            p.defaultNumber = uint32_t(std::stoul(f[3]));
            p.defaultText = Unquote(f[4]);
            p.modelName = f[5] == "same" ? f[1] : f[5];
            // A bare dash means no newer default, while a quoted empty string is a newer default
            // that happens to be empty.
            p.hasNewerDefault = f[6] != "-";
            if (p.hasNewerDefault) p.newerDefault = Unquote(f[6]);
            p.role = f[7];
            t.params.push_back(p);
        } else if (section == "ports" && f.size() == 6) {
            t.ports.push_back(GoldenPort{ClassSet(f[0]), f[1], f[2], f[3], f[4], f[5]});
        } else if (section == "families" && f.size() == 2) {
            t.families.emplace_back(f[0], Unquote(f[1]));
        } else {
            ADD_FAILURE() << "malformed row in [" << section << "]: " << line;
        }
    }
    return t;
}

} // namespace

const GoldenTable& Golden() {
    static const GoldenTable table = ReadGolden();
    return table;
}

std::vector<const GoldenParam*> ParamsOf(const std::string& cls) {
    std::vector<const GoldenParam*> rows;
    for (const GoldenParam& p : Golden().params)
        if (p.classes.count(cls)) rows.push_back(&p);
    return rows;
}

std::vector<const GoldenPort*> PortsOf(const std::string& cls) {
    std::vector<const GoldenPort*> rows;
    for (const GoldenPort& p : Golden().ports)
        if (p.classes.count(cls)) rows.push_back(&p);
    return rows;
}

Sim::Node_VEXL* MakeNode(Sim::Manager& manager, const std::string& cls, node_test::ParamMap& params,
                         const std::string& name) {
    Sim::NodeMaker maker = Sim::FindNodeMaker(cls);
    EXPECT_NE(maker, nullptr) << cls;
    // EXPECT_NE does not stop the function, so this return keeps the null maker from being called.
    if (!maker) return nullptr;
    auto* node = dynamic_cast<Sim::Node_VEXL*>(maker(manager, name, params.Source()));
    EXPECT_NE(node, nullptr) << cls << " is not a library-module class";
    return node;
}

void LibraryTest::SetUp() {
    NodeTest::SetUp();
    Sim::SetModelLibraryDirectory(VexlBin());
}

void LibraryTest::TearDown() {
    Sim::SetModelLibraryDirectory("");
    NodeTest::TearDown();
}

void CopyTree(const std::string& to, const std::string& missing, const std::string& replaced,
              const std::string& replacement) {
    for (const auto& entry : fs::directory_iterator(VexlBin())) {
        const std::string name = entry.path().filename().string();
        if (name == missing + ".so") continue;
        fs::copy_file(entry.path(), fs::path(to) / name);
    }
    // The loop has normally copied the library already, and copy_file would report an error on the
    // existing file without overwrite_existing.
    if (!replaced.empty())
        fs::copy_file(replacement, fs::path(to) / (replaced + ".so"), fs::copy_options::overwrite_existing);
}

} // namespace library_test
