// The color window opened and painted as it first shows, shared by the window benchmarks.
#pragma once

#include "attributes/prod_color_browse_form.h"

#include <benchmark/benchmark.h>

#include <QPixmap>
#include <QSize>

namespace zo::bench {

inline const QSize kWindowSize(1000, 700);  // every window is painted at this size

// Privileges, the list read, the grid and one full paint; the window's tear-down is not timed.
inline void OpenColorWindowToFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        auto* form = new prodbase::TProdColorBrowseForm(nullptr);
        form->resize(kWindowSize);
        form->Open();
        form->show();
        QPixmap first = form->grab();
        benchmark::DoNotOptimize(first);
        state.PauseTiming();
        delete form;
        state.ResumeTiming();
    }
}

}  // namespace zo::bench
