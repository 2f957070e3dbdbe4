# Two entry points for a fresh Debian 12 machine:
#   make run   installs what is missing, builds and starts the player
#   make package  builds the program alone and makes its Debian package in $(BUILD)
#   make check builds and runs the quick tests (`ctest -L quick`)
#   make lint  builds, then runs clang-tidy (.clang-tidy) on src/
#   make test  installs what is missing, then builds and runs every test twice:
#              a normal build and one with the address and undefined-behaviour sanitizers
#              (configured with a support address, so both forms of its text are tested)
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
CMAKE_FLAGS ?=
# The sanitizer build also shows the open-failure text with a support address.
ASAN_SUPPORT_EMAIL ?= help@example.org

.PHONY: setup build player run package check lint test test-normal test-asan format-check layering-check \
        fresh-clone-check clean

setup:
	@bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)

# Only the program itself: tests, benchmarks and fuzz targets are left for `make build`.
player: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS) --target ostrel-player

run: player
	@bash scripts/run-player.sh $(BUILD)/src/ostrel-player

# The package holds the program, its desktop entry, metainfo and icons: only
# those are built, whether or not the tests were built in the same tree.
package: player
	cd $(BUILD) && cpack -G DEB

# The quick tests alone: the edit loop's run (`ctest -L quick`).
check: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) -L quick

# clang-tidy with .clang-tidy on every source of src/ (compiled through the
# layers' include roots), from the build's compile_commands.json.
lint: build
	run-clang-tidy -p $(BUILD) -j$(JOBS) -quiet "$(abspath $(BUILD))/src/layers/"

test: setup format-check layering-check test-normal test-asan fresh-clone-check

test-normal:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON \
	    -DOSTREL_SUPPORT_EMAIL=$(ASAN_SUPPORT_EMAIL) $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j$(JOBS)

format-check:
	@bash scripts/format-check.sh

layering-check:
	@bash scripts/layering-check.sh

# Install and package from a fresh clone straight after `make run`'s build.
fresh-clone-check:
	@JOBS=$(JOBS) bash scripts/fresh-clone-check.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
