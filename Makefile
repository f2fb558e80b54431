# Wraps CMake and its presets (CMakePresets.json): `make` builds everything in build,
# `make run` builds the two programs and runs them on the sample board, `make test`
# builds and runs the tests, `make asan` builds and tests with the sanitizers,
# `make fuzz` builds the fuzz targets with clang and runs each for FUZZ_SECONDS,
# `make coverage` measures how much of the product code the fuzz corpora reach
# (FUZZ_CORPUS, folders parted by ":", by default the kept corpus fuzz/corpus) in
# build-coverage,
# `make package` builds a hardened Release of the programs alone in build-release and
# packs it (and, with the mingw-w64 cross compiler, the Windows programs in
# build-windows-release as a .zip; Info-ZIP's zip writes it), the same bytes for the
# same commit, `make windows` cross-builds the Windows programs and their tests
# (mingw-w64) in build-windows and `make windows-test` runs those tests under wine.
# PRESET is the configure preset of build (dev; CI uses ci, which needs every test tool).
JOBS ?= $(shell nproc)
PRESET ?= dev
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 5
FUZZ_CORPUS ?= fuzz/corpus
WINDOWS_CXX = x86_64-w64-mingw32-g++-posix

.PHONY: all configure build test run asan fuzz coverage bench package windows windows-test clean

all: build

configure:
	cmake --preset $(PRESET) >/dev/null

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

run: configure
	cmake --build --preset $(PRESET) -j $(JOBS) --target arealist arealist-view
	sh examples/run-demo.sh build

asan:
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

fuzz:
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	bash fuzz/run_fuzzers.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

coverage:
	JOBS=$(JOBS) bash fuzz/coverage.sh build-coverage $(FUZZ_CORPUS)

bench: build
	sh bench/run.sh build

package:
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	cd build-release && cpack
	@if command -v $(WINDOWS_CXX) >/dev/null; then \
	  cmake --preset windows-release >/dev/null && \
	  cmake --build --preset windows-release -j $(JOBS) && \
	  (cd build-windows-release && cpack); \
	else \
	  echo "make package: no $(WINDOWS_CXX) (Debian: g++-mingw-w64-x86-64-posix), no Windows .zip"; \
	fi

windows:
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

# The Linux programs too: the end-to-end tests compare the Windows programs' screens
# with their own.
windows-test: windows configure
	cmake --build --preset $(PRESET) -j $(JOBS) --target arealist arealist-view
	ctest --preset windows -j $(JOBS)

clean:
	rm -rf build build-asan build-fuzz build-coverage build-release build-windows build-windows-release
