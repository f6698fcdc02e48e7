// The contracts every window that reads and saves through a bean keeps, written once: a save
// with no change calls no bean; a failed read raises with the window's caption and keeps the
// rows; a refused save returns false with the bean's text and keeps every change log.
//
// A window joins with one line in its test program (inside namespace zo::test), naming a
// function that builds it on its bean (a fake or a real server):
//     ZO_WINDOW_CONTRACTS(ProdColorList, [] { return std::make_unique<ColorListOnServer>(); });
// and the program compiles tests/common/window_contracts.cpp.
#pragma once

#include "host/data/dataset.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zo::test {

// One window on its bean, as the contract tests drive it.
class TWindowUnderContract {
public:
    virtual ~TWindowUnderContract() = default;
    // Reads what the window shows (its LoadData or LoadDetail); at least one row.
    virtual void Read() = 0;
    // The dataset Read fills.
    virtual TZoClientDataSet& Rows() = 0;
    // Makes the pending changes a save would send (in every dataset ChangeLogs names).
    virtual void Change() = 0;
    // The window's SaveData.
    virtual bool SaveData(std::string& errorText) = 0;
    // Calls of the window's bean so far, every method counted.
    virtual int BeanCalls() = 0;
    // From now on the bean refuses reads and saves (answers false with an error text).
    virtual void Refuse() = 0;
    // The datasets whose changes a save sends.
    virtual std::vector<TZoClientDataSet*> ChangeLogs() = 0;
    // The caption a failed read carries (the window's).
    virtual std::string Caption() = 0;
    // The bean's error text once refused, when the bean is a fake that knows it ("": any text).
    virtual std::string RefusalText() { return ""; }
};

struct WindowContractCase {
    const char* Name;
    std::function<std::unique_ptr<TWindowUnderContract>()> Make;
};

inline void PrintTo(const WindowContractCase& c, std::ostream* os) { *os << c.Name; }

class WindowContract : public ::testing::TestWithParam<WindowContractCase> {};

}  // namespace zo::test

#define ZO_WINDOW_CONTRACTS(Name, Make)                                                      \
    INSTANTIATE_TEST_SUITE_P(Name, WindowContract,                                           \
                             ::testing::Values(::zo::test::WindowContractCase{#Name, Make}), \
                             [](const auto&) { return std::string(#Name); })
