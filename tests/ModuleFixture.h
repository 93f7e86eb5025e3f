// A test suite that loads the built module once, as the host loads it, and
// reaches its expression routines through GetRunObjectInfos.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "LoadedModule.h"
#include "ModuleInterface.h"

class ModuleFixture : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    module_ = LoadedModule::Open(ModuleBesideThisProgram(), error).release();
    ASSERT_NE(module_, nullptr) << error;
    auto get_infos = reinterpret_cast<GetRunObjectInfosEntry>(module_->Symbol("GetRunObjectInfos"));
    ASSERT_NE(get_infos, nullptr);
    RunObjectInfos record{};
    get_infos(0, &record);
    routines_ = record.Expressions;
    ASSERT_NE(routines_, nullptr);
  }
  static void TearDownTestSuite() {
    delete module_;
    module_ = nullptr;
  }

  static inline LoadedModule* module_ = nullptr;
  static inline const ExpressionRoutine* routines_ = nullptr;
};
