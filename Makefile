# make test: install what is missing, build (Debug, warnings as errors) once with ASan+UBSan
#            (clang, with the fuzz targets) and once with ThreadSanitizer (GCC, built while the
#            first suite runs), and run both suites, the formatting check and the fuzz runs.
# make run:  build an optimised tree without sanitizers, prepare the default device and start
#            the system on it.
# make format: format the sources with the project's .clang-format.
BUILD ?= build
TSAN_BUILD ?= build-tsan
RUN_BUILD ?= build-run
JOBS ?= $(shell nproc)

.PHONY: test run build build-tsan build-run deps format

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
	    -DCMAKE_CXX_COMPILER=clang++ -DHOST_SANITIZE=ON -DHOST_FUZZ=ON -DHOST_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

build-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHOST_TSAN=ON -DHOST_WERROR=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS)

build-run: deps
	cmake -S . -B $(RUN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DHOST_TESTS=OFF
	cmake --build $(RUN_BUILD) -j $(JOBS)

# run-tests.sh builds $(TSAN_BUILD) itself, beside the first suite.
test: build
	bash scripts/run-tests.sh $(BUILD) $(JOBS) $(TSAN_BUILD)

run: build-run
	bash scripts/run.sh $(RUN_BUILD) $(ARGS)

format:
	bash scripts/format.sh
