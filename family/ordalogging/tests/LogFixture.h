// A log folder and a resource bundle of the test's own under a fresh temporary folder, local time pinned to
// UTC so that day boundaries are where the test puts them, and readers for the files the log writes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/resources/ResourceApi.h"

class LogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    std::string pattern = ::testing::TempDir() + "ordalog.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    logFolder_ = root_ + "/log";
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Opens a bundle "LogTest_res" whose message table is `messages` (the bundle file format).
  HMODULE LoadMessages(const std::string& messages) {
    const std::filesystem::path folder = std::filesystem::path(root_) / "resources" / "LogTest_res";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "messages.txt", std::ios::binary) << messages;
    module_ = amres::LoadBundle(L"LogTest_res.dll", root_ + "/resources");
    EXPECT_NE(module_, nullptr);
    return module_;
  }

  static std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }

  static std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
  }

  // Seconds since 1970 for a UTC date and time.
  static time_t At(int year, int month, int day, int hour, int minute, int second) {
    struct tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return timegm(&parts);
  }

  std::string root_;
  std::string logFolder_;
  HMODULE module_ = nullptr;
};
