# The two commands of the README: `make demo` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)

.PHONY: all deps build asan test demo bench fuzz clean format

all: build

deps:
	@scripts/ensure-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDARO_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j$(JOBS)

# Every test in the release build, then the unit tests again under the sanitizers.
test: build asan
	scripts/check-layers
	cd $(BUILD) && ctest --output-on-failure --timeout 300 -j$(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure --timeout 300 -j$(JOBS) -L unit

# Builds the program, creates the demo board when it is missing, and starts the editor on it.
demo: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j$(JOBS) --target daro mkdemo
	@[ -f $(BUILD)/demo/DARO.INI ] || $(BUILD)/mkdemo $(BUILD)/demo
	@scripts/run-demo $(BUILD)

# Builds Release and prints the benchmark's figures, each next to its bound (exit 1 when one is over).
bench: build
	$(BUILD)/bench

# Builds the fuzz targets with clang's libFuzzer and runs each for FUZZ_SECONDS; a crash input
# lands in tests/fuzz/crashes/, where make test replays it from then on.
fuzz:
	@scripts/ensure-deps fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDARO_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_targets
	scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')
