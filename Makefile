# Single entry point. `make test` and `make demo` install what they need.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test sanitize demo package image bench bench-e2e bench-deep fuzz clean

all: build

deps:
	scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j 1 --timeout 600

# The tests that need no window and no browser, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own; CI runs it after
# `make test`.
sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -G Ninja -DHARVEXA_BUILD_GUI=OFF -DHARVEXA_SANITIZE=address,undefined $(CMAKE_FLAGS)
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ctest --output-on-failure -j $(JOBS) --timeout 600

demo: build
	scripts/demo $(BUILD)

# The Debian package, $(BUILD)/harvexa_VERSION_ARCH.deb: only the program is
# built for it (CMake's own `package` target builds the tests too). An older
# version's package goes, so the image's COPY finds one.
package: configure
	cmake --build $(BUILD) --target harvexa -j $(JOBS)
	rm -f $(BUILD)/harvexa_*.deb
	cd $(BUILD) && cpack
	@ls $(BUILD)/harvexa_*.deb

# The container image from that package, smoke-tested (scripts/build-image).
IMAGE ?= harvexa:local
image: package
	scripts/build-image $(BUILD) $(IMAGE)

bench: deps
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DHARVEXA_BUILD_BENCH=ON -DHARVEXA_BUILD_TESTS=OFF -DHARVEXA_BUILD_GUI=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	$(BUILD)-bench/bench/core_bench

# End-to-end speed against a scripted Chromium and a bare engine loop; see docs/PERFORMANCE.md.
bench-e2e: deps
	bench/e2e/run $(BUILD)-e2e

# Only the page-text part of it: deeply nested pages (bench/e2e/deeppages.cpp).
bench-deep: deps
	cmake -S bench/e2e -B $(BUILD)-e2e/floor -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)-e2e/floor --target deeppages -j $(JOBS)
	QT_QPA_PLATFORM=offscreen $(BUILD)-e2e/floor/deeppages

# The libFuzzer targets in fuzz/, built with clang in their own build folder and
# run FUZZ_SECONDS each; scripts/install-fuzz-deps brings clang when missing.
FUZZ_SECONDS ?= 60
fuzz: deps
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_BUILD=$(BUILD)-fuzz JOBS=$(JOBS) scripts/fuzz

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz $(BUILD)-sanitize
