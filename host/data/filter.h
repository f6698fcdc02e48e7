// The dataset filter language, compiled once when set: comparisons (= <> != < > <= >=) between
// field names, numbers and 'quoted' texts, IS [NOT] NULL, AND, OR, NOT and parentheses.
// A comparison with NULL on either side is false (as in SQL); IS NULL tests for it.
#pragma once

#include "host/data/value.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zo {

class FilterExpr {
public:
    ~FilterExpr();
    // Raises EZoDataError naming the position of the fault.
    static std::unique_ptr<FilterExpr> Compile(const std::string& text);
    // Field names the expression refers to, in order of first use.
    const std::vector<std::string>& FieldNames() const { return names_; }
    // values(i) gives the value of FieldNames()[i] for the row under test.
    bool Eval(const std::function<Value(int)>& values) const;

    struct Node;

private:
    FilterExpr() = default;
    std::unique_ptr<Node> root_;
    std::vector<std::string> names_;
};

}  // namespace zo
