// Reference-counted interfaces and checked casts: the contract between the session, the bean
// server and the module. Header-only, so the server implements beans without linking zohost.
#pragma once

#include <atomic>
#include <cctype>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace zo {

// Interface ids are GUID texts ("{DC170AE2-...}"), compared case-insensitively by implementers.
class IZoUnknown {
public:
    static constexpr std::string_view IID = "{00000000-0000-0000-C000-000000000046}";
    // On success stores an AddRef'ed pointer to the interface in *out and returns true.
    virtual bool QueryInterface(std::string_view iid, void** out) = 0;
    virtual int AddRef() = 0;
    virtual int Release() = 0;

protected:
    virtual ~IZoUnknown() = default;
};

class EZoCastError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Owning smart reference (AddRef on copy, Release on destruction).
template <class T>
class ZoIntf {
public:
    ZoIntf() = default;
    ZoIntf(std::nullptr_t) {}
    // Adopts a reference the caller already holds (as QueryInterface and factories return them).
    static ZoIntf Adopt(T* p) {
        ZoIntf r;
        r.p_ = p;
        return r;
    }
    ZoIntf(const ZoIntf& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    ZoIntf(ZoIntf&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ZoIntf& operator=(ZoIntf o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ZoIntf() {
        if (p_) p_->Release();
    }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

// Checked cast: the interface or EZoCastError.
template <class T, class U>
ZoIntf<T> ZoCast(const ZoIntf<U>& from) {
    void* out = nullptr;
    if (!from || !from->QueryInterface(T::IID, &out) || !out)
        throw EZoCastError("对象不支持接口 " + std::string(T::IID));
    return ZoIntf<T>::Adopt(static_cast<T*>(out));
}

// Creates beans by class name; the bean server registers one with the session.
class IBeanFactory {
public:
    virtual ~IBeanFactory() = default;
    // A new bean holding one reference, or nullptr for an unknown class name.
    virtual ZoIntf<IZoUnknown> CreateObject(const std::string& className) = 0;
};

// Convenience base for implementers: reference count and a QueryInterface over a list of ids.
template <class... Interfaces>
class ZoObjectImpl : public Interfaces... {
public:
    int AddRef() override { return ++refs_; }
    int Release() override {
        int n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    bool QueryInterface(std::string_view iid, void** out) override {
        return (TryOne<Interfaces>(iid, out) || ...) || TryUnknown(iid, out);
    }

protected:
    ~ZoObjectImpl() override = default;

private:
    static bool SameId(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::toupper((unsigned char)a[i]) != std::toupper((unsigned char)b[i]))
                return false;
        return true;
    }
    template <class I>
    bool TryOne(std::string_view iid, void** out) {
        if (!SameId(iid, I::IID)) return false;
        *out = static_cast<I*>(this);
        AddRef();
        return true;
    }
    bool TryUnknown(std::string_view iid, void** out) {
        if (!SameId(iid, IZoUnknown::IID)) return false;
        using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
        *out = static_cast<IZoUnknown*>(static_cast<First*>(this));
        AddRef();
        return true;
    }
    std::atomic<int> refs_{1};
};

}  // namespace zo
