/*
 * Checks the default parameter file and schema found in the build tree, and the search by which
 * the library locates that file. Three tables list the expected keys with their types: ungrouped,
 * device group and bus group. The tests load the file through a manager and compare names, types
 * and readable values with these tables, so a parameter added to the file needs a table entry too.
 * The last two tests run a copied probe program from scratch trees to see which file the search
 * picks from there.
 */
#include "parameters/param_keys.h"
#include "parameters/parameter_manager.h"

#include "../../../xmlinput/hostile_xml.h"
#include "temp_dir.h"
#include "ostrel_test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

using parameters::ParameterType;
using parameters::ReadWriteParameterManager;

namespace {

namespace fs = std::filesystem;

// One expected parameter. The name points to the key constant instead of copying its text, so the
// constant has to outlive the table.
struct Key {
    const std::string* name;
    ParameterType type;
};

// Keys outside a group. The table is built on the first call and then shared by reference. Its
// order has no meaning, since names are compared as sets.
const std::vector<Key>& designKeys() {
    static const std::vector<Key> keys = {
        {&param::GENERATE_HARDWARE, parameters::PARAM_TYPE_BOOLEAN},
        {&param::CREATE_ATBS, parameters::PARAM_TYPE_BOOLEAN},
        {&param::CYCLE_ACCURATE, parameters::PARAM_TYPE_BOOLEAN},
        {&param::HW_DEST_DIR, parameters::PARAM_TYPE_STRING},
        {&param::USE_SEPARATE_FABRIX_DIR, parameters::PARAM_TYPE_BOOLEAN},
        {&param::HDL_LANGUAGE, parameters::PARAM_TYPE_STRING},
        {&param::REGISTER_RAM_THRESHOLD, parameters::PARAM_TYPE_INTEGER},
        {&param::DUALMEM_SMALL_MEDIUM_THRESHOLD, parameters::PARAM_TYPE_INTEGER},
        {&param::DUALMEM_MEDIUM_LARGE_THRESHOLD, parameters::PARAM_TYPE_INTEGER},
        {&param::MULTIPLIER_LOGIC_DSP_THRESHOLD, parameters::PARAM_TYPE_INTEGER},
        {&param::ERROR_ON_CHAN_MISMATCH, parameters::PARAM_TYPE_BOOLEAN},
        {&param::ERROR_ON_GPIO_MISMATCH, parameters::PARAM_TYPE_BOOLEAN},
        {&param::IMPORT_MODELSIM_RESULTS, parameters::PARAM_TYPE_BOOLEAN},
        {&param::FLOAT_MISMATCH_TOLERANCE, parameters::PARAM_TYPE_DOUBLE},
        {&param::FLOAT_MISMATCH_ZERO_TOLERANCE, parameters::PARAM_TYPE_DOUBLE},
        {&param::CLOCK_NAME, parameters::PARAM_TYPE_STRING},
        {&param::CLOCK_FREQUENCY, parameters::PARAM_TYPE_DOUBLE},
        {&param::CLOCK_MARGIN, parameters::PARAM_TYPE_DOUBLE},
        {&param::RESET_NAME, parameters::PARAM_TYPE_STRING},
        {&param::RESET_ACTIVE, parameters::PARAM_TYPE_STRING},
    };
    return keys;
}

const std::vector<Key>& deviceKeys() {
    static const std::vector<Key> keys = {
        {&param::DEVICE_FAMILY, parameters::PARAM_TYPE_STRING},
        {&param::DEVICE_MEMBER, parameters::PARAM_TYPE_STRING},
        {&param::DEVICE_PART, parameters::PARAM_TYPE_STRING},
        {&param::DEVICE_SPEED_GRADE, parameters::PARAM_TYPE_STRING},
        {&param::DEVICE_TINDAL_10_NO_MEM_INIT, parameters::PARAM_TYPE_BOOLEAN},
    };
    return keys;
}

// Keys expected in the default instance of the bus group, MERIDELMMSLAVE. The declared type
// decides which getter expectReadable tries: the widths go through the integer one, the frequency
// through the double one.
const std::vector<Key>& busKeys() {
    static const std::vector<Key> keys = {
        {&param::MDMM_ADDR_WIDTH, parameters::PARAM_TYPE_INTEGER},
        {&param::MDMM_DATA_WIDTH, parameters::PARAM_TYPE_INTEGER},
        {&param::MDMM_BUS_ENDIAN, parameters::PARAM_TYPE_STRING},
        {&param::MDMM_SEPARATE_BUS_CLK, parameters::PARAM_TYPE_BOOLEAN},
        {&param::MDMM_BUS_IS_SYNCHRONOUS, parameters::PARAM_TYPE_BOOLEAN},
        {&param::MDMM_BUS_CLK_FREQ, parameters::PARAM_TYPE_DOUBLE},
    };
    return keys;
}

// The text must read as its declared type; numbers also carry the evaluable
// mark so that callers may give them as expressions.
void expectReadable(const ReadWriteParameterManager& manager, const std::string& group, const Key& key) {
    const std::string& name = *key.name;
    SCOPED_TRACE(group + " " + name);
    // An empty group selects the getters without group and id; otherwise the instance is
    // DEFAULT_ID throughout.
    const bool grouped = !group.empty();
    const auto type = grouped ? manager.getParamType(group, param::DEFAULT_ID, name) : manager.getParamType(name);
    EXPECT_EQ(type, key.type);
    const bool evaluable = grouped ? manager.isEvaluable(group, param::DEFAULT_ID, name) : manager.isEvaluable(name);
    switch (key.type) {
    case parameters::PARAM_TYPE_INTEGER:
        EXPECT_TRUE(grouped ? manager.getIntegerParam(group, param::DEFAULT_ID, name).has_value()
                            : manager.getIntegerParam(name).has_value());
        EXPECT_TRUE(evaluable);
        break;
    case parameters::PARAM_TYPE_DOUBLE:
        EXPECT_TRUE(grouped ? manager.getDoubleParam(group, param::DEFAULT_ID, name).has_value()
                            : manager.getDoubleParam(name).has_value());
        EXPECT_TRUE(evaluable);
        break;
    case parameters::PARAM_TYPE_BOOLEAN:
        EXPECT_TRUE(grouped ? manager.getBooleanParam(group, param::DEFAULT_ID, name).has_value()
                            : manager.getBooleanParam(name).has_value());
        EXPECT_FALSE(evaluable);
        break;
    // String keys land here. They get no readability check, so beyond the type the evaluable mark
    // is what remains to test.
    default:
        EXPECT_FALSE(evaluable);
        break;
    }
}

// A key listed twice in a table would collapse into one entry here; the test for distinct key
// texts catches that.
std::set<std::string> namesOf(const std::vector<Key>& keys) {
    std::set<std::string> names;
    for (const Key& key : keys) {
        names.insert(*key.name);
    }
    return names;
}

TEST(DefaultParameters, PathsPointIntoTheBuildTreesParametersFolder) {
    // canonical throws when the folder does not exist and resolves symbolic links, so the getters
    // have to return resolved paths as well to compare equal.
    const fs::path expected = fs::canonical(fs::path(ostrel_test::buildDir()) / "parameters");
    const fs::path file = parameters::getParameterDefaultFilePath();
    const fs::path schema = parameters::getParameterXSDFilePath();
    EXPECT_EQ(file, expected / parameters::DEFAULT_PARAMETER_FILE_NAME);
    EXPECT_EQ(schema, expected / parameters::PARAMETER_SCHEMA_FILE_NAME);
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_TRUE(fs::is_regular_file(schema));
}

TEST(DefaultParameters, DeclaresEveryKeyWithItsTypeAndAReadableDefault) {
    const ReadWriteParameterManager manager(parameters::getParameterDefaultFilePath(),
                                            parameters::getParameterXSDFilePath());
    // Set equality works both ways: an extra parameter in the file fails just as a missing one
    // does.
    EXPECT_EQ(manager.getParamNames(), namesOf(designKeys()));
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(manager.getParamGroupNames(), (std::set<std::string>{param::DEVICE, param::MERIDELMMSLAVE}));
    EXPECT_EQ(manager.getParamGroupIDs(param::DEVICE), (std::set<std::string>{param::DEFAULT_ID}));
    EXPECT_EQ(manager.getParamGroupIDs(param::MERIDELMMSLAVE), (std::set<std::string>{param::DEFAULT_ID}));
    EXPECT_EQ(manager.getParamNames(param::DEVICE, param::DEFAULT_ID), namesOf(deviceKeys()));
    EXPECT_EQ(manager.getParamNames(param::MERIDELMMSLAVE, param::DEFAULT_ID), namesOf(busKeys()));
    for (const Key& key : designKeys()) {
        expectReadable(manager, "", key);
    }
    for (const Key& key : deviceKeys()) {
        expectReadable(manager, param::DEVICE, key);
    }
    for (const Key& key : busKeys()) {
        expectReadable(manager, param::MERIDELMMSLAVE, key);
    }
}

// These comparisons pin the exact spelling, capitals and spaces included: a speed grade of "Fast"
// would fail against "fast". Changing one of these defaults in the file means changing it here.
TEST(DefaultParameters, DefaultsThatOtherCodeCompares) {
    const ReadWriteParameterManager manager(parameters::getParameterDefaultFilePath(),
                                            parameters::getParameterXSDFilePath());
    EXPECT_EQ(manager.getParam(param::DEVICE, param::DEFAULT_ID, param::DEVICE_FAMILY), "Helvane IV");
    EXPECT_EQ(manager.getParam(param::DEVICE, param::DEFAULT_ID, param::DEVICE_SPEED_GRADE), "fast");
    EXPECT_EQ(manager.getParam(param::DEVICE, param::DEFAULT_ID, param::DEVICE_PART), "auto");
    EXPECT_EQ(manager.getParam(param::HDL_LANGUAGE), "VHDL");
    const std::string reset = manager.getParam(param::RESET_ACTIVE);
    EXPECT_TRUE(reset == "High" || reset == "Low") << reset;
    const std::string endian = manager.getParam(param::MERIDELMMSLAVE, param::DEFAULT_ID, param::MDMM_BUS_ENDIAN);
    EXPECT_TRUE(endian == "Big Endian" || endian == "Little Endian") << endian;
    // A clock the clock checks accept, and a bus width that fits.
    const double clock = manager.getDoubleParam(param::CLOCK_FREQUENCY).value_or(0.0);
    // An absent frequency became 0.0 through value_or, so it fails here as an ordinary mismatch.
    // The upper bound is inclusive: 2000.0 still passes.
    EXPECT_GT(clock, 0.0);
    EXPECT_LE(clock, 2000.0);
    EXPECT_GT(manager.getIntegerParam(param::MERIDELMMSLAVE, param::DEFAULT_ID, param::MDMM_ADDR_WIDTH).value_or(0),
              0);
    EXPECT_GT(manager.getIntegerParam(param::MERIDELMMSLAVE, param::DEFAULT_ID, param::MDMM_DATA_WIDTH).value_or(0),
              0);
}

// Two constants with the same text would make two keys address one parameter. Group names and the
// default id enter the same set, so they may not equal a key or one another either.
TEST(DefaultParameters, KeyTextsAreDistinctAndNotTheDefaultId) {
    std::set<std::string> seen;
    // Taken by value, so that the inserts below leave the shared table alone.
    std::vector<Key> all = designKeys();
    all.insert(all.end(), deviceKeys().begin(), deviceKeys().end());
    all.insert(all.end(), busKeys().begin(), busKeys().end());
    for (const Key& key : all) {
        EXPECT_FALSE(key.name->empty());
        EXPECT_TRUE(seen.insert(*key.name).second) << *key.name;
    }
    EXPECT_TRUE(seen.insert(param::DEVICE).second);
    EXPECT_TRUE(seen.insert(param::MERIDELMMSLAVE).second);
    EXPECT_TRUE(seen.insert(param::DEFAULT_ID).second);
}

// The upward search, seen from copies of the library placed in a scratch
// tree: a small program that prints the default file's path runs from a
// copy beside them, in a process of its own (two copies of one library in
// one process would break the one-definition rule).
class LibraryCopy {
public:
    // Copies the program and the libraries into `directory`/../bin and
    // `directory`.
    void load(const fs::path& directory) {
        const fs::path build(ostrel_test::buildDir());
        fs::create_directories(directory);
        fs::create_directories(directory.parent_path() / "bin");
        // For a directory of tree/install/lib the program goes to tree/install/bin, which mirrors
        // the bin and lib pair of the build tree.
        probe_ = directory.parent_path() / "bin" / "parameters_path_probe";
        // copy_file without options throws when the target exists, so load works once for a given
        // directory.
        fs::copy_file(build / "bin" / "parameters_path_probe", probe_);
        for (const char* library : {"libparameters.so", "libxmlinput.so"}) {
            fs::copy_file(build / "lib" / library, directory / library);
        }
        output_ = (directory.parent_path() / "probe_output.txt").string();
    }

    // The path the copy finds; an exception with the copy's error text when
    // it finds none.
    std::string defaultFilePath() const {
        // Starts a new process at each call, so a file added between two calls can be seen by the
        // second. load has to come first, since it sets both members used here.
        const hostile_xml::ChildResult result = hostile_xml::runChild({probe_.string()}, output_, 60);
        std::string text = result.output;
        // Drops one trailing newline, so that "/x/p.xml\n" compares equal to "/x/p.xml". The empty
        // check comes first because back() on an empty string is undefined.
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        if (!result.exited || result.status != 0) {
            throw std::runtime_error(text);
        }
        return text;
    }

private:
    fs::path probe_;
    std::string output_;
};

TEST(DefaultParameters, SearchFindsTheNearestParametersFolderHoldingTheFile) {
    TempDir dir;
    // Expected paths are compared as text, so symbolic links in the temporary directory's path
    // must be resolved first.
    const fs::path root = fs::canonical(dir.path());
    dir.write("tree/parameters/default_parameters.xml", "<parameters/>");
    // A nearer folder of the same name without the file is passed over.
    fs::create_directories(root / "tree/install/parameters");
    LibraryCopy copy;
    ASSERT_NO_FATAL_FAILURE(copy.load(root / "tree/install/lib"));
    // From tree/install/lib the search meets tree/install/parameters, which is empty, and goes on
    // up to tree/parameters.
    EXPECT_EQ(copy.defaultFilePath(), (root / "tree/parameters/default_parameters.xml").string());

    // Nearest first: a folder beside lib/ wins over one further up.
    dir.write("tree/install/parameters/default_parameters.xml", "<parameters/>");
    EXPECT_EQ(copy.defaultFilePath(), (root / "tree/install/parameters/default_parameters.xml").string());
}

TEST(DefaultParameters, SearchWithoutAParametersFolderIsAnError) {
    TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    // Looks in the parent at each step and ends at the filesystem root, whose parent is itself.
    // For a root of /tmp/x it tries /tmp/parameters and then /parameters; a default file there
    // would be a valid find, and the expected error would not occur.
    for (fs::path up = root; up != up.parent_path(); up = up.parent_path()) {
        if (fs::exists(up.parent_path() / "parameters" / parameters::DEFAULT_PARAMETER_FILE_NAME)) {
            GTEST_SKIP() << "a parameters folder lies above the temporary directory";
        }
    }
    LibraryCopy copy;
    ASSERT_NO_FATAL_FAILURE(copy.load(root / "lonely/lib"));
    try {
        copy.defaultFilePath();
        FAIL() << "no error";
    } catch (const std::exception& e) {
        // The message is the child's own output, passed on by defaultFilePath, so the program must
        // also have printed the reason.
        EXPECT_NE(std::string(e.what()).find("no 'parameters' folder"), std::string::npos) << e.what();
    }
}

} // namespace
