# Wraps CMake: `make` builds, `make test` builds and runs the tests, `make run` runs the
# program on the sample board, `make asan` builds and tests with the sanitizers,
# `make fuzz` builds the fuzz targets with clang and runs each for FUZZ_SECONDS,
# `make windows` cross-builds the Windows programs (mingw-w64) into WINDOWS_BUILD and
# `make windows-test` runs their tests under wine.
JOBS ?= $(shell nproc)
BUILD ?= build
WINDOWS_BUILD ?= build-windows
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 5

.PHONY: all build test run asan fuzz bench windows windows-test clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	sh examples/run-demo.sh $(BUILD)

asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DAREALIST_SANITIZE=ON >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

fuzz:
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DAREALIST_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target arealist_fuzzers
	bash fuzz/run_fuzzers.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

bench: build
	sh bench/run.sh $(BUILD)

windows:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

windows-test: windows
	cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-asan build-fuzz build-windows
