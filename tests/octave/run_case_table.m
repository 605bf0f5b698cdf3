% Script: runs the case table ostrel_table_file against the MEX function
% ostrel_table_module in this Octave, in the base workspace (so that "caller"
% is the base workspace, as in our host). Each row's setup statements run
% first; the console text of the call (evalc) must equal the row's lines, or
% the call must fail with the row's error. Ends with an error naming the
% failed rows.
warning('off', 'backtrace');
ostrel_rows = read_case_table(ostrel_table_file);
ostrel_failed = {};
for ostrel_k = 1:numel(ostrel_rows)
  ostrel_row = ostrel_rows(ostrel_k);
  for ostrel_s = 1:numel(ostrel_row.setup)
    eval(ostrel_row.setup{ostrel_s});
  end
  ostrel_args = ostrel_row.args;
  ostrel_error = '';
  ostrel_console = '';
  try
    if ostrel_row.nargout > 0
      ostrel_console = evalc(sprintf('[ostrel_out{1:%d}] = %s(ostrel_args{:});', ostrel_row.nargout, ostrel_table_module));
    else
      ostrel_console = evalc(sprintf('%s(ostrel_args{:});', ostrel_table_module));
    end
  catch ostrel_err
    ostrel_error = ostrel_err.message;
  end
  ostrel_lines = strsplit(ostrel_console, "\n");
  if ~isempty(ostrel_lines) && isempty(ostrel_lines{end})
    ostrel_lines(end) = [];
  end
  ostrel_ok = strcmp(ostrel_error, ostrel_row.err);
  if ostrel_ok && isempty(ostrel_row.err)
    ostrel_ok = numel(ostrel_lines) == numel(ostrel_row.lines) && all(strcmp(ostrel_lines, ostrel_row.lines));
  end
  if ~ostrel_ok
    ostrel_failed{end + 1} = ostrel_row.title;
    printf('FAILED: %s (line %d of the table)\n', ostrel_row.title, ostrel_row.line);
    printf('  expected error: [%s]\n  actual error:   [%s]\n', ostrel_row.err, ostrel_error);
    printf('  expected lines:\n');
    for ostrel_i = 1:numel(ostrel_row.lines)
      printf('    [%s]\n', ostrel_row.lines{ostrel_i});
    end
    printf('  actual lines:\n');
    for ostrel_i = 1:numel(ostrel_lines)
      printf('    [%s]\n', ostrel_lines{ostrel_i});
    end
  end
end
printf('%s: %d rows, %d failed\n', ostrel_table_module, numel(ostrel_rows), numel(ostrel_failed));
if ~isempty(ostrel_failed)
  error('%s: failed rows: %s', ostrel_table_module, strjoin(ostrel_failed, ', '));
end
