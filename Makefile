# make test: install what is missing, build, run every test: the Release tests (the GUI tests twice,
# offscreen and on a private Xvfb; the file-system matrix), the tests labelled memory again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets briefly (scripts/test-suite;
# it ends with the line "N passed, N failed, N skipped"). make run: build and start the program.
# make test-sanitize: the sanitizer build and its tests alone (SANITIZE_TESTS=core: all core tests).
# WERROR=ON or OFF: warnings as errors in the builds configured now (TARNWICK_WERROR); make test
# turns it on unless told OFF, and a build directory keeps what it was last given.
# make fuzz FUZZ_SECONDS=N: run every fuzz target N seconds.
# make install: both programs and their files under PREFIX (DESTDIR in front, for staging).
# make package: build/tarnwick_VERSION_ARCH.deb.
# make format / make format-check: the committed .clang-format, applied or checked (as CI does).
BUILD ?= build
PREFIX ?= /usr/local
SANITIZE_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# The tests the sanitizer build runs: memory (those labelled so, as make test runs them) or core.
SANITIZE_TESTS ?= memory
JOBS ?= $(shell nproc)
WERROR ?=
# The option for cmake when WERROR is given; none otherwise, so that the cache keeps its own.
werror = $(if $(WERROR),-DTARNWICK_WERROR=$(WERROR))

.PHONY: all deps build test test-sanitize sanitize-build fuzz fuzz-build run bench install package
.PHONY: format format-check clean

all: build

deps:
	bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(werror)
	cmake --build $(BUILD) -j$(JOBS)

# The builds of the sanitizer and fuzz configurations go on beside the Release tests; see
# scripts/test-suite, which also installs what is missing.
test:
	@MAKE='$(MAKE_COMMAND)' BUILD='$(BUILD)' SANITIZE_BUILD='$(SANITIZE_BUILD)' FUZZ_BUILD='$(FUZZ_BUILD)' \
	  JOBS='$(JOBS)' FUZZ_SECONDS=3 WERROR='$(or $(WERROR),ON)' bash scripts/test-suite

# Only the programs of the tests that are run: those labelled memory (tests/CMakeLists.txt says
# which and why), or with SANITIZE_TESTS=core everything.
sanitize-build: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON -DTARNWICK_GUI=OFF \
	  $(werror)
	cmake --build $(SANITIZE_BUILD) -j$(JOBS) \
	  $(if $(filter memory,$(SANITIZE_TESTS)),--target memory_tests)

test-sanitize: sanitize-build
	@python3 scripts/run-ctest --title "Sanitizer tests" $(SANITIZE_BUILD) -L $(SANITIZE_TESTS) \
	  -j$(JOBS) --timeout 900

# The libFuzzer targets of tests/fuzz, built with clang apart from the rest, each run FUZZ_SECONDS.
fuzz-build:
	bash scripts/install-deps --fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTARNWICK_FUZZ=ON \
	  $(werror)
	cmake --build $(FUZZ_BUILD) -j$(JOBS)

fuzz: fuzz-build
	bash tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

run: build
	@if [ -x $(BUILD)/bin/tarnwick ]; then $(BUILD)/bin/tarnwick; else $(BUILD)/bin/tarnwick-cli --help; fi

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: build
	cd $(BUILD) && cpack --config CPackConfig.cmake

bench: build
	bash scripts/install-deps --bench
	bash bench/run.sh

# Formatting needs clang-format only, not Qt or an X server.
format:
	bash scripts/install-deps --format-only
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i
format-check:
	bash scripts/install-deps --format-only
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
