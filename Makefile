# make test: install what is missing, build (Debug, warnings as errors) once with ASan+UBSan and
#            once with ThreadSanitizer, and run both suites, the formatting check and the fuzz runs.
# make run:  build, prepare the default device and start the system on it.
# make format: format the sources with the project's .clang-format.
BUILD ?= build
TSAN_BUILD ?= build-tsan
JOBS ?= $(shell nproc)

.PHONY: test run build build-tsan deps format

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHOST_SANITIZE=ON -DHOST_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

build-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHOST_TSAN=ON -DHOST_WERROR=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS)

test: build build-tsan
	bash scripts/run-tests.sh $(BUILD) $(JOBS) $(TSAN_BUILD)

run: build
	bash scripts/run.sh $(BUILD) $(ARGS)

format:
	bash scripts/format.sh
