// Values of process messages: CefListValue and CefDictionaryValue.
//
// Getters of a missing entry or of an entry of another type answer the type's empty value
// (0, false, an empty string, null). Setting a list or dictionary into another stores that same
// object (no copy). Not thread-safe per object.
#pragma once

#include <vector>

#include "platform/engine/cef_base.h"
#include "platform/engine/cef_string.h"
#include "platform/engine/cef_types.h"

class CefListValue;

class CefDictionaryValue : public CefBaseRefCounted {
 public:
  using KeyList = std::vector<CefString>;

  static CefRefPtr<CefDictionaryValue> Create();

  virtual bool IsValid() = 0;
  virtual bool IsReadOnly() = 0;
  virtual CefRefPtr<CefDictionaryValue> Copy(bool exclude_empty_children) = 0;
  virtual std::size_t GetSize() = 0;
  virtual bool Clear() = 0;
  virtual bool HasKey(const CefString& key) = 0;
  // Keys in ascending UTF-16 order.
  virtual bool GetKeys(KeyList& keys) = 0;
  virtual bool Remove(const CefString& key) = 0;
  virtual CefValueType GetType(const CefString& key) = 0;
  virtual bool GetBool(const CefString& key) = 0;
  virtual int GetInt(const CefString& key) = 0;
  virtual double GetDouble(const CefString& key) = 0;
  virtual CefString GetString(const CefString& key) = 0;
  virtual CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) = 0;
  virtual CefRefPtr<CefListValue> GetList(const CefString& key) = 0;
  virtual bool SetNull(const CefString& key) = 0;
  virtual bool SetBool(const CefString& key, bool value) = 0;
  virtual bool SetInt(const CefString& key, int value) = 0;
  virtual bool SetDouble(const CefString& key, double value) = 0;
  virtual bool SetString(const CefString& key, const CefString& value) = 0;
  virtual bool SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value) = 0;
  virtual bool SetList(const CefString& key, CefRefPtr<CefListValue> value) = 0;
};

class CefListValue : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefListValue> Create();

  virtual bool IsValid() = 0;
  virtual bool IsReadOnly() = 0;
  virtual CefRefPtr<CefListValue> Copy() = 0;
  // Growing fills with null entries; shrinking drops the tail.
  virtual bool SetSize(std::size_t size) = 0;
  virtual std::size_t GetSize() = 0;
  virtual bool Clear() = 0;
  virtual bool Remove(std::size_t index) = 0;
  virtual CefValueType GetType(std::size_t index) = 0;
  virtual bool GetBool(std::size_t index) = 0;
  virtual int GetInt(std::size_t index) = 0;
  virtual double GetDouble(std::size_t index) = 0;
  virtual CefString GetString(std::size_t index) = 0;
  virtual CefRefPtr<CefDictionaryValue> GetDictionary(std::size_t index) = 0;
  virtual CefRefPtr<CefListValue> GetList(std::size_t index) = 0;
  // Setting past the end grows the list with null entries up to `index`.
  virtual bool SetNull(std::size_t index) = 0;
  virtual bool SetBool(std::size_t index, bool value) = 0;
  virtual bool SetInt(std::size_t index, int value) = 0;
  virtual bool SetDouble(std::size_t index, double value) = 0;
  virtual bool SetString(std::size_t index, const CefString& value) = 0;
  virtual bool SetDictionary(std::size_t index, CefRefPtr<CefDictionaryValue> value) = 0;
  virtual bool SetList(std::size_t index, CefRefPtr<CefListValue> value) = 0;
};
