// Reference counting in the engine's manner: objects that cross the engine interface count their
// references atomically and delete themselves when the count drops to zero. CefRefPtr holds one
// reference for as long as it lives.
//
// Threads: AddRef and Release may be called from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

class CefBaseRefCounted {
 public:
  virtual void AddRef() const = 0;
  // Returns true when this call dropped the last reference (the object is gone).
  virtual bool Release() const = 0;
  virtual bool HasOneRef() const = 0;
  virtual bool HasAtLeastOneRef() const = 0;

 protected:
  virtual ~CefBaseRefCounted() = default;
};

// The counter behind IMPLEMENT_REFCOUNTING.
class CefRefCount {
 public:
  void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
  bool Release() const { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  bool HasOneRef() const { return count_.load(std::memory_order_acquire) == 1; }
  bool HasAtLeastOneRef() const { return count_.load(std::memory_order_acquire) >= 1; }

 private:
  mutable std::atomic<int> count_{0};
};

// Put in the body of a concrete class that derives (directly or through several interfaces) from
// CefBaseRefCounted; the one set of overrides serves every base.
#define IMPLEMENT_REFCOUNTING(ClassName)          \
 public:                                          \
  void AddRef() const override {                  \
    kelvo_ref_count_.AddRef();                    \
  }                                               \
  bool Release() const override {                 \
    if (kelvo_ref_count_.Release()) {             \
      delete static_cast<const ClassName*>(this); \
      return true;                                \
    }                                             \
    return false;                                 \
  }                                               \
  bool HasOneRef() const override {               \
    return kelvo_ref_count_.HasOneRef();          \
  }                                               \
  bool HasAtLeastOneRef() const override {        \
    return kelvo_ref_count_.HasAtLeastOneRef();   \
  }                                               \
                                                  \
 private:                                         \
  CefRefCount kelvo_ref_count_

// A counted reference. Converts to the raw pointer like the engine's own smart pointer, so
// `if (browser)` and passing `ptr` where a T* is wanted both work.
template <typename T>
class CefRefPtr {
 public:
  CefRefPtr() = default;
  CefRefPtr(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  CefRefPtr(T* p) : ptr_(p) {   // NOLINT(google-explicit-constructor)
    if (ptr_)
      ptr_->AddRef();
  }
  CefRefPtr(const CefRefPtr& other) : CefRefPtr(other.ptr_) {}
  CefRefPtr(CefRefPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  template <typename U>
  CefRefPtr(const CefRefPtr<U>& other) : CefRefPtr(other.get()) {}  // NOLINT
  ~CefRefPtr() {
    if (ptr_)
      ptr_->Release();
  }

  CefRefPtr& operator=(const CefRefPtr& other) { return *this = other.ptr_; }
  CefRefPtr& operator=(CefRefPtr&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(ptr_, std::exchange(other.ptr_, nullptr));
      if (old)
        old->Release();
    }
    return *this;
  }
  CefRefPtr& operator=(T* p) {
    if (p)
      p->AddRef();
    T* old = std::exchange(ptr_, p);
    if (old)
      old->Release();
    return *this;
  }
  CefRefPtr& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  operator T*() const { return ptr_; }  // NOLINT(google-explicit-constructor)

 private:
  T* ptr_ = nullptr;
};
