// The record that the page bridge benchmark reads, shared by its browser and web-process sides.
#pragma once

inline constexpr char kBenchRecord[] = "{\"user\":\"玩家01\",\"volume\":80,\"tab\":3}";
