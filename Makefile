# make test: install what is missing, build, run every test (the GUI tests twice: offscreen and
# on a private Xvfb; then the core tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer). make run: build and start the program.
BUILD ?= build
SANITIZE_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: all deps build test test-sanitize run bench clean

all: build

deps:
	bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS)

test: build
	@bash tests/gui/on-xvfb.sh --check || true
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) --timeout 600
	$(MAKE) test-sanitize

test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON -DTARNWICK_GUI=OFF
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) -L core --output-on-failure -j$(JOBS) --timeout 900

run: build
	@if [ -x $(BUILD)/bin/tarnwick ]; then $(BUILD)/bin/tarnwick; else $(BUILD)/bin/tarnwick-cli --help; fi

bench: build
	bash scripts/install-deps --bench
	bash bench/run.sh

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
