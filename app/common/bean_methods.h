// Every bean method a client may call on zo-server, named once: one table of (name, pointer to
// the interface's method) per interface. How a method's arguments travel follows from its C++
// signature: `const BStr&` and `std::int32_t` are inputs, `BStr&`, `std::int32_t&` and `bool&`
// outputs, the last `BStr&` the error text. The server's dispatcher (Dispatch) and the
// client's stand-ins (Encode/Decode) both read this table, so a new method is its interface,
// its implementation and one line here.
#pragma once

#include "host/contracts/beans.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace zo::remote {

inline bool ParseInt32(std::string_view text, std::int32_t& v) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size();
}

template <auto M>
struct Method {
    std::string_view Name;
};

// The methods of each interface family, in interface order.
constexpr auto MethodsOf(const ISimpleListBean*) {
    return std::tuple{Method<&ISimpleListBean::GetList>{"GetList"},
                      Method<&ISimpleListBean::Save>{"Save"}};
}
constexpr auto MethodsOf(const ICtrlListBean*) {
    return std::tuple{Method<&ICtrlListBean::GetList>{"GetList"},
                      Method<&ICtrlListBean::Save>{"Save"}};
}
constexpr auto MethodsOf(const IMasterDetailBean*) {
    return std::tuple{Method<&IMasterDetailBean::GetList>{"GetList"},
                      Method<&IMasterDetailBean::GetDetail>{"GetDetail"},
                      Method<&IMasterDetailBean::Save>{"Save"}};
}
constexpr auto MethodsOf(const IProdSpecBean*) {
    return std::tuple_cat(MethodsOf(static_cast<const IMasterDetailBean*>(nullptr)),
                          std::tuple{Method<&IProdSpecBean::GetSpecList>{"GetSpecList"}});
}
constexpr auto MethodsOf(const ISatBean*) {
    return std::tuple_cat(MethodsOf(static_cast<const IMasterDetailBean*>(nullptr)),
                          std::tuple{Method<&ISatBean::GetUnitSat>{"GetUnitSat"}});
}
constexpr auto MethodsOf(const IProdMttBean*) {
    return std::tuple{Method<&IProdMttBean::GetByID>{"GetByID"},
                      Method<&IProdMttBean::GetList>{"GetList"},
                      Method<&IProdMttBean::GetDetail>{"GetDetail"},
                      Method<&IProdMttBean::Save>{"Save"}};
}
constexpr auto MethodsOf(const ISysBean*) {
    return std::tuple{Method<&ISysBean::Login>{"Login"},
                      Method<&ISysBean::Logout>{"Logout"},
                      Method<&ISysBean::Authorized>{"Authorized"},
                      Method<&ISysBean::GetCodeList>{"GetCodeList"},
                      Method<&ISysBean::GetParameter>{"GetParameter"},
                      Method<&ISysBean::GetUnitList>{"GetUnitList"},
                      Method<&ISysBean::GetPersonnelList>{"GetPersonnelList"},
                      Method<&ISysBean::ReadSetting>{"ReadSetting"},
                      Method<&ISysBean::WriteSetting>{"WriteSetting"},
                      Method<&ISysBean::GetRecordHistory>{"GetRecordHistory"},
                      Method<&ISysBean::GetDeletedRecords>{"GetDeletedRecords"},
                      Method<&ISysBean::RestoreDeleted>{"RestoreDeleted"}};
}

// Every bean class a client may create remotely.
using RemoteBeans = std::tuple<IProdColorBean*, IProdSortBean*, IUomCtBean*, IUbCtrlBean*,
                               IPbCtrlBean*, IProdSpecBean*, ISatBean*, ISpecScopeBean*,
                               IProdMttBean*, ISysBean*>;

template <class I>
constexpr auto MethodsOfBean() {
    return MethodsOf(static_cast<const I*>(nullptr));
}

// The name a method travels by: its line in its interface's table.
template <auto M, auto N>
void MatchName(Method<N> m, std::string_view& found) {
    if constexpr (std::is_same_v<decltype(M), decltype(N)>)
        if (M == N) found = m.Name;
}
template <class I, auto M>
std::string_view NameOf() {
    static const std::string_view name = [] {
        std::string_view found;
        std::apply([&](auto... m) { (MatchName<M>(m, found), ...); }, MethodsOfBean<I>());
        return found;
    }();
    return name;
}

// --- How one parameter travels ---------------------------------------------------------------

template <class P>
struct Param;
template <>
struct Param<const BStr&> {
    static constexpr bool In = true;
    using Store = std::string;
    static bool Read(std::string&& t, Store& v) {
        v = std::move(t);
        return true;
    }
};
template <>
struct Param<std::int32_t> {
    static constexpr bool In = true;
    using Store = std::int32_t;
    static bool Read(std::string&& t, Store& v) { return ParseInt32(t, v); }
};
template <>
struct Param<BStr&> {
    static constexpr bool In = false;
    using Store = std::string;
    static std::string Write(Store&& v) { return std::move(v); }
    static bool Read(std::string&& t, Store& v) {
        v = std::move(t);
        return true;
    }
};
template <>
struct Param<std::int32_t&> {
    static constexpr bool In = false;
    using Store = std::int32_t;
    static std::string Write(Store v) { return std::to_string(v); }
    static bool Read(std::string&& t, Store& v) { return ParseInt32(t, v); }
};
template <>
struct Param<bool&> {
    static constexpr bool In = false;
    using Store = bool;
    static std::string Write(Store v) { return v ? "1" : "0"; }
    static bool Read(std::string&& t, Store& v) {
        if (t != "0" && t != "1") return false;
        v = t == "1";
        return true;
    }
};

template <auto M>
struct Signature;
template <class C, class... A, bool (C::*M)(A...)>
struct Signature<M> {
    using Class = C;
    using Args = std::tuple<A...>;
    static constexpr std::size_t Count = sizeof...(A);
    // Inputs and outputs on the wire; the error text (the last parameter) is neither.
    static constexpr int Ins = (0 + ... + int(Param<A>::In));
    static constexpr int Outs = int(Count) - Ins - 1;
};

// Client side: the wire inputs of a call, from the stand-in's arguments in order (outputs and
// the error text skipped), each handed to add.
template <auto M, class Add, class... A>
void Encode(Add&& add, const A&... args) {
    using Sig = Signature<M>;
    static_assert(sizeof...(A) == Sig::Count);
    auto one = [&]<std::size_t I>(std::integral_constant<std::size_t, I>, const auto& a) {
        using P = std::tuple_element_t<I, typename Sig::Args>;
        if constexpr (Param<P>::In) {
            if constexpr (std::is_same_v<typename Param<P>::Store, std::string>) add(a);
            else add(std::to_string(a));
        }
    };
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (one(std::integral_constant<std::size_t, I>{}, args), ...);
    }(std::make_index_sequence<sizeof...(A)>{});
}

// Client side: the answer's outputs into the stand-in's output arguments; false when they do
// not fit the method (then no argument is written).
template <auto M, class... A>
bool Decode(std::vector<std::string>&& outs, A&... args) {
    using Sig = Signature<M>;
    static_assert(sizeof...(A) == Sig::Count);
    if (int(outs.size()) != Sig::Outs) return false;
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        std::tuple<typename Param<std::tuple_element_t<I, typename Sig::Args>>::Store...> st{};
        bool ok = true;
        std::size_t k = 0;
        auto read = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
            using P = std::tuple_element_t<J, typename Sig::Args>;
            if constexpr (!Param<P>::In && J + 1 < Sig::Count)
                ok = ok && Param<P>::Read(std::move(outs[k++]), std::get<J>(st));
        };
        (read(std::integral_constant<std::size_t, I>{}), ...);
        if (!ok) return false;
        auto put = [&]<std::size_t J>(std::integral_constant<std::size_t, J>, auto& arg) {
            using P = std::tuple_element_t<J, typename Sig::Args>;
            if constexpr (!Param<P>::In && J + 1 < Sig::Count) arg = std::move(std::get<J>(st));
        };
        (put(std::integral_constant<std::size_t, I>{}, args), ...);
        return true;
    }(std::make_index_sequence<Sig::Count>{});
}

// Server side: the method called on bean with the wire's inputs. Bad is set (and nothing
// called) when the inputs do not fit the method: their number, or a number that is not one.
template <auto M>
bool Invoke(typename Signature<M>::Class* bean, std::vector<std::string>&& ins,
            std::vector<std::string>& outs, std::string& E, bool& bad) {
    using Sig = Signature<M>;
    bad = int(ins.size()) != Sig::Ins;
    if (bad) return false;
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        std::tuple<typename Param<std::tuple_element_t<I, typename Sig::Args>>::Store...> st{};
        std::size_t k = 0;
        auto in = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
            using P = std::tuple_element_t<J, typename Sig::Args>;
            if constexpr (Param<P>::In)
                if (!bad && !Param<P>::Read(std::move(ins[k++]), std::get<J>(st))) bad = true;
        };
        (in(std::integral_constant<std::size_t, I>{}), ...);
        if (bad) return false;
        bool ok = (bean->*M)(std::get<I>(st)...);
        outs.clear();
        outs.reserve(Sig::Outs);
        auto out = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
            using P = std::tuple_element_t<J, typename Sig::Args>;
            if constexpr (!Param<P>::In) {
                if constexpr (J + 1 < Sig::Count)
                    outs.push_back(Param<P>::Write(std::move(std::get<J>(st))));
                else E = std::move(std::get<J>(st));
            }
        };
        (out(std::integral_constant<std::size_t, I>{}), ...);
        return ok;
    }(std::make_index_sequence<Sig::Count>{});
}

enum class Dispatched { Called, NoSuchMethod, BadArguments };

// Server side: cls.method on a bean the factory creates. outs and E are the method's.
template <class Factory>
Dispatched Dispatch(Factory& factory, std::string_view cls, std::string_view method,
                    std::vector<std::string>&& ins, std::vector<std::string>& outs,
                    std::string& E, bool& ok) {
    Dispatched result = Dispatched::NoSuchMethod;
    auto bean = [&]<class I>(I*) {
        if (result != Dispatched::NoSuchMethod || cls != I::ClassName) return;
        auto one = [&]<auto N>(Method<N> m) {
            if (result != Dispatched::NoSuchMethod || method != m.Name) return;
            auto b = ZoCast<I>(factory.CreateObject(I::ClassName));
            bool bad = false;
            ok = Invoke<N>(b.get(), std::move(ins), outs, E, bad);
            result = bad ? Dispatched::BadArguments : Dispatched::Called;
        };
        std::apply([&](auto... m) { (one(m), ...); }, MethodsOfBean<I>());
    };
    std::apply([&](auto*... p) { (bean(p), ...); }, RemoteBeans{});
    return result;
}

// Whether a bean class is one a client may create remotely.
inline bool IsRemoteBean(std::string_view cls) {
    bool found = false;
    std::apply(
        [&](auto*... p) {
            ((found = found || cls == std::remove_pointer_t<decltype(p)>::ClassName), ...);
        },
        RemoteBeans{});
    return found;
}

// Every method of the table with the number of its inputs and outputs, for tools and tests.
struct MethodShape {
    std::string_view Class, Method;
    int Ins, Outs;
};
inline std::vector<MethodShape> AllMethods() {
    std::vector<MethodShape> all;
    auto bean = [&]<class I>(I*) {
        auto one = [&]<auto N>(Method<N> m) {
            all.push_back({I::ClassName, m.Name, Signature<N>::Ins, Signature<N>::Outs});
        };
        std::apply([&](auto... m) { (one(m), ...); }, MethodsOfBean<I>());
    };
    std::apply([&](auto*... p) { (bean(p), ...); }, RemoteBeans{});
    return all;
}

}  // namespace zo::remote
