#pragma once
// Type library "vexmont6" 1.0: the interface Ivxmt6 and the coclass vxmt6.
// The three identities never change: hosts register and create the object
// by them.
#include <cstdint>

#include "platform/automation/com.h"

namespace vx::host {

using platform::automation::GUID;
using platform::automation::HRESULT;

inline constexpr GUID LIBID_vexmont6 = {0x6F1C2A9E, 0x4B7D, 0x4E35, {0x9A, 0x60, 0x3D, 0x2B, 0x8C, 0x71, 0xE5, 0xA4}};
inline constexpr GUID IID_Ivxmt6 = {0xA3E5D0B2, 0x7C14, 0x4F8A, {0xB6, 0xD9, 0x52, 0xE1, 0xF0, 0x4C, 0x9B, 0x37}};
inline constexpr GUID CLASS_vxmt6 = {0xD84B6F13, 0x2A9C, 0x4E70, {0x8B, 0x5F, 0xC1, 0xE7, 0xA3, 0x90, 0x6D, 0x2E}};

inline constexpr const char* kProgId = "vexmont6.vxmt6";
inline constexpr const char* kCoclassDoc = "vxmt6 Objet";
inline constexpr const char* kInterfaceDoc = "Interface dispatch pour vxmt6 Objet";

enum : platform::automation::DISPID {
  DISPID_resultat = 201,
  DISPID_AXPoints = 202,
  DISPID_lance = 203,
  DISPID_AXLignes = 204,
  DISPID_AXCalques = 205,
  DISPID_AXData = 206,
};

// Dual interface: the seven IDispatch slots, then these in slot order.
class Ivxmt6 : public platform::automation::IDispatch {
 public:
  virtual HRESULT get_resultat(std::int32_t* value) = 0;
  virtual HRESULT get_AXPoints(platform::Variant* value) = 0;
  virtual HRESULT put_AXPoints(const platform::Variant& value) = 0;
  virtual HRESULT lance(const char* nomprog) = 0;
  virtual HRESULT get_AXLignes(platform::Variant* value) = 0;
  virtual HRESULT put_AXLignes(const platform::Variant& value) = 0;
  virtual HRESULT get_AXCalques(platform::Variant* value) = 0;
  virtual HRESULT put_AXCalques(const platform::Variant& value) = 0;
  virtual HRESULT get_AXData(platform::Variant* value) = 0;
  virtual HRESULT put_AXData(const platform::Variant& value) = 0;

 protected:
  ~Ivxmt6() = default;
};

}  // namespace vx::host
