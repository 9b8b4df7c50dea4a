#include "os/stack_thread.h"

#include <pthread.h>

namespace cva {
namespace {

void* run_work(void* work) {
  (*static_cast<std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

Expected<void, std::error_code> run_on_thread_with_stack(std::size_t stack_bytes,
                                                         std::function<void()> work) {
  pthread_attr_t attributes;
  if (int e = pthread_attr_init(&attributes); e != 0) return std::error_code(e, std::generic_category());
  int e = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  if (e == 0) e = pthread_create(&thread, &attributes, run_work, &work);
  pthread_attr_destroy(&attributes);
  if (e != 0) return std::error_code(e, std::generic_category());
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace cva
