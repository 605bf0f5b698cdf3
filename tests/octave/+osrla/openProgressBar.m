% Records its argument in the base workspace as osrl_progress.
function openProgressBar(system)
  assignin('base', 'osrl_progress', system);
end
