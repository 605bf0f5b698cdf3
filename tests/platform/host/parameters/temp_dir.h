#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ostrel_test_paths.h"
#include "scratch_dir.h"

// A fresh directory below the system's temporary folder, removed with
// everything in it at the end of the test (a scratch folder of the shared
// helper).
class TempDir {
public:
    TempDir() : scratch_("parameters_test"), path_(scratch_.path()) {}
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `contents` to the file `name` in this directory; returns its path.
    std::string write(const std::string& name, const std::string& contents) const {
        const auto file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << contents;
        return file.string();
    }

private:
    ostrel_test::ScratchDir scratch_;
    std::filesystem::path path_;
};

inline std::string testData(const std::string& name) { return ostrel_test::testDataDir() + "/" + name; }
