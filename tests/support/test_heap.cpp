// SPDX-License-Identifier: Apache-2.0
#include "test_heap.hpp"

namespace simulation_base::testing {

TestHeap::TestHeap() : previous_(vantor::aligned_heap::set_instance(this)) {}

TestHeap::~TestHeap() { vantor::aligned_heap::set_instance(previous_); }

void* TestHeap::allocate(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++requestsSinceArm_;
    const bool refuse = failAll_ || requestsSinceArm_ == failAt_;
    void* block = refuse ? nullptr : previous_->allocate(bytes);
    if (block != nullptr) {
        live_.insert(block);
        released_.erase(block);
    }
    events_.push_back({HeapEvent::Kind::request, bytes, block});
    return block;
}

void TestHeap::release(void* block) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({HeapEvent::Kind::release, 0, block});
    if (live_.erase(block) == 0 && (block == nullptr || released_.count(block) != 0)) {
        ++badReleases_;  // never handed out by us, or released twice: do not forward
        return;
    }
    released_.insert(block);
    previous_->release(block);
}

void TestHeap::failRequest(std::size_t k) {
    std::lock_guard<std::mutex> lock(mutex_);
    requestsSinceArm_ = 0;
    failAt_ = k;
}

void TestHeap::failAll(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    failAll_ = on;
}

void TestHeap::clearEvents() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

std::vector<HeapEvent> TestHeap::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<std::size_t> TestHeap::requestSizes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::size_t> sizes;
    for (const HeapEvent& e : events_) {
        if (e.kind == HeapEvent::Kind::request) sizes.push_back(e.bytes);
    }
    return sizes;
}

std::size_t TestHeap::requestCount() const { return requestSizes().size(); }

std::size_t TestHeap::releaseCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t count = 0;
    for (const HeapEvent& e : events_) count += e.kind == HeapEvent::Kind::release ? 1 : 0;
    return count;
}

std::size_t TestHeap::outstanding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.size();
}

std::size_t TestHeap::badReleases() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return badReleases_;
}

}  // namespace simulation_base::testing
