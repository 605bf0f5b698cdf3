% DVBS2Prep in GNU Octave: the case tables of both builds over the product's
% code data, every configuration of configurations.tsv against its own rate,
% and both builds of the fixture module against the expansion of the fixture
% tables computed here with vectorised arithmetic.
ostrel_here = fileparts(mfilename('fullpath'));
ostrel_octave_dir = fileparts(which('DVBS2Prep'));
ostrel_build = fileparts(ostrel_octave_dir);
ostrel_source = fullfile(ostrel_here, '..', '..');
ostrel_data = fullfile(ostrel_here, '..', 'SimulinkBlocks', 'mex', 'data');

ostrel_table_module = 'DVBS2Prep';
ostrel_table_file = fullfile(ostrel_data, 'DVBS2Prep.txt');
run_mex_cases;
addpath(fullfile(ostrel_octave_dir, 'two_results'));
ostrel_table_file = fullfile(ostrel_data, 'DVBS2Prep_two_results.txt');
run_mex_cases;
rmpath(fullfile(ostrel_octave_dir, 'two_results'));

% The configurations, in matching order: N, a, b, K, q.
ostrel_dvbs2 = fullfile(ostrel_source, 'SimulinkBlocks', 'src', 'mex', 'DVBS2Prep');
ostrel_text = fileread(fullfile(ostrel_dvbs2, 'configurations.tsv'));
ostrel_configurations = zeros(0, 5);
for ostrel_line = strsplit(ostrel_text, "\n")
  ostrel_fields = strsplit(ostrel_line{1}, "\t", 'CollapseDelimiters', false);
  if isempty(ostrel_line{1}) || ostrel_line{1}(1) == '#'
    continue;
  end
  ostrel_rate = sscanf(ostrel_fields{2}, '%d/%d');
  ostrel_configurations(end + 1, :) = [str2double(ostrel_fields{1}), ostrel_rate(1), ostrel_rate(2), ...
                                       str2double(ostrel_fields{3}), str2double(ostrel_fields{4})];
end
assert(size(ostrel_configurations, 1) == 21);
assert(all(ostrel_configurations(:, 1) - ostrel_configurations(:, 4) == 360 * ostrel_configurations(:, 5)));

% Every configuration answers its own exact rate: the missing-table error
% while its table is absent, else results of K and N - K rows.
for ostrel_c = 1:size(ostrel_configurations, 1)
  ostrel_row = num2cell(ostrel_configurations(ostrel_c, :));
  [ostrel_n, ostrel_a, ostrel_b, ostrel_k] = ostrel_row{1:4};
  ostrel_file = fullfile(ostrel_dvbs2, 'tables', sprintf('ldpc_%d_%d_%d.txt', ostrel_n, ostrel_a, ostrel_b));
  try
    [ostrel_checks, ostrel_bits] = DVBS2Prep(ostrel_a / ostrel_b, ostrel_n);
    assert(exist(ostrel_file, 'file') == 2, sprintf('results for %d/%d of %d without a table', ostrel_a, ostrel_b, ostrel_n));
    assert(isequal([rows(ostrel_checks), rows(ostrel_bits)], [ostrel_n - ostrel_k, ostrel_k]));
  catch ostrel_e
    assert(exist(ostrel_file, 'file') ~= 2, ostrel_e.message);
    assert(strcmp(ostrel_e.message, sprintf(['DVBS2Prep: The parity-bit address table for rate %d/%d and ' ...
                                              'length %d is not included in this build'], ostrel_a, ostrel_b, ostrel_n)), ...
           ostrel_e.message);
  end
end

% The fixture tables, expanded here: bits(i, c) = p + 1 with
% p = mod(k q + x, N - K) for the address x at position c of row j and
% i = 360 j + k; checks(p, :) lists the bits whose row names p, increasing.
ostrel_fixtures = fullfile(ostrel_build, 'tests', 'SimulinkBlocks', 'mex', 'dvbs2_fixture_tables');
ostrel_cases = {16200, 1, 4, 0.25; 16200, 8, 9, 0.895; 64800, 1, 2, 0.5; 64800, 9, 10, 0.9};
for ostrel_f = 1:rows(ostrel_cases)
  [ostrel_n, ostrel_a, ostrel_b, ostrel_rate] = ostrel_cases{ostrel_f, :};
  ostrel_c = find(ostrel_configurations(:, 1) == ostrel_n & ostrel_configurations(:, 2) == ostrel_a & ...
                  ostrel_configurations(:, 3) == ostrel_b);
  ostrel_k = ostrel_configurations(ostrel_c, 4);
  ostrel_q = ostrel_configurations(ostrel_c, 5);
  ostrel_m = ostrel_n - ostrel_k;
  ostrel_lines = strsplit(fileread(fullfile(ostrel_fixtures, sprintf('ldpc_%d_%d_%d.txt', ostrel_n, ostrel_a, ostrel_b))), "\n");
  ostrel_lines = ostrel_lines(~cellfun(@isempty, ostrel_lines) & ~strncmp(ostrel_lines, '#', 1));
  assert(numel(ostrel_lines) == ostrel_k / 360);
  ostrel_table = cellfun(@(l) sscanf(l, '%d')', ostrel_lines, 'UniformOutput', false);
  ostrel_dv = max(cellfun(@numel, ostrel_table));
  ostrel_bits_expected = zeros(ostrel_k, ostrel_dv);
  ostrel_pairs = cell(numel(ostrel_table), 1);
  ostrel_kk = (0:359)';
  for ostrel_j = 1:numel(ostrel_table)
    ostrel_x = ostrel_table{ostrel_j};
    ostrel_p = mod(ostrel_kk * ostrel_q + ostrel_x, ostrel_m);
    ostrel_i = 360 * (ostrel_j - 1) + ostrel_kk;
    ostrel_bits_expected(ostrel_i + 1, 1:numel(ostrel_x)) = ostrel_p + 1;
    ostrel_pairs{ostrel_j} = [ostrel_p(:), repmat(ostrel_i, numel(ostrel_x), 1)];
  end
  ostrel_pairs = sortrows(vertcat(ostrel_pairs{:}));
  ostrel_first = [true; diff(ostrel_pairs(:, 1)) ~= 0];
  ostrel_starts = find(ostrel_first);
  ostrel_group = cumsum(ostrel_first);
  ostrel_column = (1:rows(ostrel_pairs))' - ostrel_starts(ostrel_group) + 1;
  ostrel_checks_expected = zeros(ostrel_m, max(ostrel_column));
  ostrel_checks_expected(sub2ind(size(ostrel_checks_expected), ostrel_pairs(:, 1) + 1, ostrel_column)) = ...
      ostrel_pairs(:, 2) + 1;

  [ostrel_checks, ostrel_bits, ostrel_empty] = DVBS2Prep_fixture(ostrel_rate, ostrel_n);
  assert(isequal(ostrel_checks, ostrel_checks_expected), 'checks of %d/%d of %d', ostrel_a, ostrel_b, ostrel_n);
  assert(isequal(ostrel_bits, ostrel_bits_expected), 'bits of %d/%d of %d', ostrel_a, ostrel_b, ostrel_n);
  assert(isa(ostrel_empty, 'double') && isequal(size(ostrel_empty), [0 0]));
  [ostrel_checks, ostrel_bits] = DVBS2Prep_fixture(ostrel_rate, ostrel_n);
  assert(isequal(ostrel_checks, ostrel_checks_expected) && isequal(ostrel_bits, ostrel_bits_expected));

  addpath(fullfile(ostrel_octave_dir, 'two_results'));
  [ostrel_checks, ostrel_bits] = DVBS2Prep_fixture(ostrel_rate, ostrel_n);
  assert(isequal(ostrel_checks, ostrel_checks_expected) && isequal(ostrel_bits, ostrel_bits_expected), ...
         'older build, %d/%d of %d', ostrel_a, ostrel_b, ostrel_n);
  ostrel_checks = DVBS2Prep_fixture(ostrel_rate, ostrel_n);
  assert(isequal(ostrel_checks, ostrel_checks_expected));
  clear ans;
  DVBS2Prep_fixture(ostrel_rate, ostrel_n);
  assert(isequal(ans, ostrel_checks_expected));
  try
    [ostrel_checks, ostrel_bits, ostrel_empty] = DVBS2Prep_fixture(ostrel_rate, ostrel_n);
    error('the older build handed back three results');
  catch ostrel_e
    assert(strcmp(regexprep(ostrel_e.message, '\s+$', ''), 'DVBS2Prep_fixture:  only 2 outputs needed'), ostrel_e.message);
  end
  rmpath(fullfile(ostrel_octave_dir, 'two_results'));
  printf('DVBS2Prep_fixture: %d/%d of %d expanded as the table says\n', ostrel_a, ostrel_b, ostrel_n);
end

% The given first row of the normal frame's rate 1/2.
[ostrel_checks, ostrel_bits] = DVBS2Prep_fixture(0.5, 64800);
assert(isequal(ostrel_bits(1, 1:8), [55 9319 14393 27562 26910 10220 2535 8598]));
