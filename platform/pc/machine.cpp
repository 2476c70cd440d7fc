// Machine lifetime, the one-running-machine rule, the interrupt flag, the
// vector table, the I/O port bus and the clock.
#include "pc/machine.h"

#include <cstdio>
#include <cstdlib>

#include "pc/machine_impl.h"

namespace pc {

namespace {

std::atomic<Machine *> g_current{nullptr};

[[noreturn]] void fatal(const char *what) {
  std::fprintf(stderr, "virtual PC: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

void iret() {}

Machine::Machine(const MachineOptions &options) : impl_(std::make_unique<Impl>(options)) {
  Machine *none = nullptr;
  if (!g_current.compare_exchange_strong(none, this)) {
    fatal("a second machine was started while one is running; only one runs at a time");
  }
  impl_->main_thread = std::this_thread::get_id();
  for (auto &v : impl_->vectors) v.store(&iret);
  impl_->interrupt_thread = std::thread([this] { impl_->run_interrupts(); });
}

Machine::Idle Machine::program_idle(IdleWait, uint64_t) { return Idle::kOutside; }

Machine::~Machine() {
  {
    std::lock_guard<std::mutex> lk(impl_->mtx);
    impl_->stop = true;
    impl_->work_cv.notify_all();
    impl_->event_cv.notify_all();
    impl_->input_cv.notify_all();
  }
  // The interrupt thread may be waiting for the gate that this thread holds.
  if (impl_->holds_gate()) gate_leave();
  impl_->interrupt_thread.join();
  g_current.store(nullptr);
}

Machine &Machine::current() {
  Machine *m = g_current.load();
  if (!m) fatal("no machine is running (the platform was used before it booted or after it stopped)");
  return *m;
}

bool Machine::running() { return g_current.load() != nullptr; }

// ---- interrupt flag ----

void Machine::gate_enter() {
  if (impl_->holds_gate()) return;  // already disabled, or inside a handler
  impl_->gate.lock();
  impl_->gate_owner.store(std::this_thread::get_id());
}

void Machine::gate_leave() {
  if (impl_->in_handler()) return;  // the handler's IRET restores the flag
  if (!impl_->holds_gate()) return;
  impl_->gate_owner.store(std::thread::id{});
  impl_->gate.unlock();
}

// ---- vectors ----

Isr Machine::vector(int n) const { return impl_->vectors[static_cast<size_t>(n & 0xFF)].load(); }

void Machine::set_vector(int n, Isr handler) {
  impl_->vectors[static_cast<size_t>(n & 0xFF)].store(handler ? handler : &iret);
  // The interrupt thread sleeps through the ticks of an unhooked timer
  // vector; a handler set now is due its next tick.
  std::lock_guard<std::mutex> lk(impl_->mtx);
  impl_->work_cv.notify_all();
}

// ---- bus ----

// The caller holds the bus lock shared across the device call, so unmap()
// (which takes it exclusively) waits for a call in flight and a device is
// never used after its owner has unmapped and destroyed it.  Devices raise
// interrupts without touching the bus, so holding it shared is safe.
IoDevice *Machine::Impl::device_at(uint16_t port, uint16_t *offset) const {
  for (const Mapping &m : mappings) {
    if (port >= m.first && port <= m.last) {
      *offset = static_cast<uint16_t>(port - m.first);
      return m.device;
    }
  }
  return nullptr;
}

void Machine::map(uint16_t first, uint16_t last, IoDevice *device) {
  if (!device || last < first) return;
  std::unique_lock<std::shared_mutex> lk(impl_->bus_mtx);
  impl_->mappings.push_back({first, last, device});
}

void Machine::unmap(IoDevice *device) {
  std::unique_lock<std::shared_mutex> lk(impl_->bus_mtx);
  std::erase_if(impl_->mappings, [device](const Impl::Mapping &m) { return m.device == device; });
}

uint8_t Machine::port_in(uint16_t port) {
  impl_->check_break();
  if (port == Pic8259::kCommandPort || port == Pic8259::kMaskPort) {
    std::lock_guard<std::mutex> lk(impl_->mtx);
    return impl_->pic.read(port);
  }
  uint16_t offset = 0;
  std::shared_lock<std::shared_mutex> lk(impl_->bus_mtx);
  IoDevice *device = impl_->device_at(port, &offset);
  return device ? device->read(offset) : 0xFF;
}

void Machine::port_out(uint16_t port, uint8_t value) {
  impl_->check_break();
  if (port == Pic8259::kCommandPort || port == Pic8259::kMaskPort) {
    std::lock_guard<std::mutex> lk(impl_->mtx);
    impl_->pic.write(port, value);
    if (impl_->pic.next() >= 0) impl_->work_cv.notify_all();
    return;
  }
  uint16_t offset = 0;
  std::shared_lock<std::shared_mutex> lk(impl_->bus_mtx);
  IoDevice *device = impl_->device_at(port, &offset);
  if (device) device->write(offset, value);
}

// ---- clock ----

uint64_t Machine::now_ms() const {
  if (!impl_->options.real_time) return impl_->fake_ms.load();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - impl_->start).count());
}

void Machine::advance_clock(uint64_t ms) { impl_->fake_ms.fetch_add(ms); }

Screen &Machine::screen() { return impl_->screen; }

bool Machine::mouse_present() const { return impl_->options.mouse_present; }

}  // namespace pc
