# Tarvio: build, run, test and benchmark.
#   make run    install what is missing, build, start the program
#   make test   install what is missing, build, run every test
#   make bench  install what is missing, build, run the benchmarks
#   make package  build the Debian package (build/tarvio_<version>_<arch>.deb)
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CTEST_JOBS ?= 2

.PHONY: all bootstrap configure build run test bench package format clean

all: build

bootstrap:
	@./scripts/bootstrap.sh

configure: bootstrap
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) -- --no-print-directory

run: build
	./$(BUILD_DIR)/bin/tarvio $(ARGS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(CTEST_JOBS)

bench: build
	@./scripts/run_benchmarks.sh $(BUILD_DIR)

package: build
	@cd $(BUILD_DIR) && cpack --config CPackConfig.cmake

format:
	@find src tests bench tools -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
