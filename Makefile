# make test: install what is missing, build, run every test (the GUI tests twice: offscreen and
# on a private Xvfb; then the core tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzz targets briefly). make run: build and start the program.
# make fuzz FUZZ_SECONDS=N: run every fuzz target N seconds.
# make install: both programs and their files under PREFIX (DESTDIR in front, for staging).
# make package: build/tarnwick_VERSION_ARCH.deb.
# make format / make format-check: the committed .clang-format, applied or checked (as CI does).
BUILD ?= build
PREFIX ?= /usr/local
SANITIZE_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)

.PHONY: all deps build test test-sanitize fuzz run bench install package format format-check clean

all: build

deps:
	bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS)

# Where the Xvfb runs of the GUI tests are skipped, the reason is printed after ctest's closing
# lines, beside the list of skipped tests, and ctest's own status is kept.
test: build
	@status=0; ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) --timeout 600 || status=$$?; \
	  if ctest --test-dir $(BUILD) -N -L xvfb | grep -q 'Total Tests: [1-9]'; then \
	    bash tests/gui/on-xvfb.sh --check >/dev/null || true; fi; \
	  exit $$status
	$(MAKE) test-sanitize
	$(MAKE) fuzz FUZZ_SECONDS=3

test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON -DTARNWICK_GUI=OFF
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) -L core --output-on-failure -j$(JOBS) --timeout 900

# The libFuzzer targets of tests/fuzz, built with clang apart from the rest, each run FUZZ_SECONDS.
fuzz:
	bash scripts/install-deps --fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTARNWICK_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j$(JOBS)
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
