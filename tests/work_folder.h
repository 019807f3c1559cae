// What the end-to-end tests of both programs share: a fresh folder for each
// test, where the program runs in Work and its standard streams are kept
// beside it, so that Work holds only what the test and the program put
// there.
#ifndef KESTRUNE_TESTS_WORK_FOLDER_H
#define KESTRUNE_TESTS_WORK_FOLDER_H

#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

class WorkFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string Template =
            (std::filesystem::temp_directory_path() / "kestrune-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(Template.data()), nullptr);
        Root = Template;
        Work = Root / "work";
        std::filesystem::create_directory(Work);
    }

    void TearDown() override { std::filesystem::remove_all(Root); }

    std::set<std::string> WorkFiles() const
    {
        std::set<std::string> Names;
        for (const auto &Entry : std::filesystem::directory_iterator(Work))
            Names.insert(Entry.path().filename().string());
        return Names;
    }

    std::filesystem::path Root;
    std::filesystem::path Work;
};

#endif
