# Wraps CMake: `make` builds, `make test` builds and runs the tests, `make run` runs the
# program on the sample board, `make asan` builds and tests with the sanitizers.
JOBS ?= $(shell nproc)
BUILD ?= build

.PHONY: all build test run asan bench clean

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

bench: build
	sh bench/run.sh $(BUILD)

clean:
	rm -rf build build-asan
