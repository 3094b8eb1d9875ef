// The engine hook's storage and its random source.
#include "data/kv_engine.h"

#include "common/str.h"

namespace KV {

KVEngine* g_engine = nullptr;

KVEngine::KVEngine() : _randomSource("kv") {}

KVEngine::~KVEngine() = default;

}  // namespace KV
